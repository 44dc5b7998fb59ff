// elx script: a script run headless with its command line, messages on standard output, compile
// errors with their place on standard error, units from the script's folder and the scripts
// directory, devices of a simulated network.
#include <filesystem>

#include "tests/tools/ElxRun.h"

namespace elx::test {
namespace {

class ElxScript : public TElxFixture {
 protected:
  void SetUp() override {
    Settings("[Environment]\nVXObjFileVersion=0\n[Spectra]\nIniDataDir=data/\n");
    std::filesystem::create_directories(Dir / "data/Scripts");
  }
};

TEST_F(ElxScript, RunsWithItsArgumentsAndPrintsTheMessages) {
  WriteBytes(Dir / "calib.IFS", R"(program calib;
var s: string;
begin
  Writeln(IntToStr(ParamCount) + ' ' + ParamStr(1) + '|' + ParamStr(2));
  Writeln(ImportTest('x', 7, 8, 9, s));
  Writeln(s);
end.
)");
  const TRun r = Run({"script", Dir / "calib.IFS", "a b", "c"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Lines(r.Out), (std::vector<std::string>{"Script is running.", "2 a b|c", "x 7 8 9 - OK!",
                                                    "x 7 8 9 - OK! - OK2!", "Script finished, no errors."}));
  EXPECT_EQ(r.Err, "");
}

TEST_F(ElxScript, AFileWithoutFolderIsTakenFromTheCurrentDirectoryElseFromTheScriptsDirectory) {
  WriteBytes(Dir / "here.ifs", "begin Writeln('here'); end.");
  WriteBytes(Dir / "data/Scripts/there.IFS", "begin Writeln('there ' + ParamStr(1)); end.");
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(Dir.Path());
  const TRun here = Run({"script", "here.IFS"});
  const TRun there = Run({"script", "there", "x"});
  std::filesystem::current_path(saved);
  EXPECT_EQ(here.Status, 0) << here.Err;
  EXPECT_EQ(Lines(here.Out).at(1), "here");
  EXPECT_EQ(there.Status, 0) << there.Err;
  EXPECT_EQ(Lines(there.Out).at(1), "there x");
}

TEST_F(ElxScript, UnitsComeFromTheScriptsFolderThenTheScriptsDirectory) {
  auto unit = [](const std::string& name) {
    return "unit " + name + ";\ninterface\nfunction " + name + "Name: string;\nimplementation\nfunction " + name +
           "Name: string;\nbegin Result := '" + name + "'; end;\nend.\n";
  };
  WriteBytes(Dir / "Near.IFS", unit("Near"));
  WriteBytes(Dir / "data/Scripts/far.ifs", unit("Far"));
  // A unit of the same name in the scripts directory loses against the script's own folder.
  WriteBytes(Dir / "data/Scripts/NEAR.IFS", "unit Near;\ninterface\nimplementation\nend.\n");
  WriteBytes(Dir / "main.IFS", "program main;\nuses Near, Far;\nbegin Writeln(NearName + ' ' + FarName); end.\n");
  const TRun r = Run({"script", Dir / "main.IFS"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Lines(r.Out).at(1), "Near Far");
}

TEST_F(ElxScript, FailuresSetTheExitStatus) {
  WriteBytes(Dir / "syntax.IFS", "begin\n  Writeln('a')\n  Writeln('b');\nend.\n");
  TRun r = Run({"script", Dir / "syntax.IFS"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "");  // a compile error is no message of the host
  EXPECT_EQ(r.Err.rfind(Dir / "syntax.IFS" + ":3:3: ", 0), 0u) << r.Err;

  WriteBytes(Dir / "raise.IFS", "begin\n  raise Exception.Create('gave up');\nend.\n");
  r = Run({"script", Dir / "raise.IFS"});
  EXPECT_EQ(r.Status, 1);
  ASSERT_EQ(Lines(r.Out).size(), 2u) << r.Out;
  EXPECT_NE(Lines(r.Out)[1].find("gave up"), std::string::npos);

  r = Run({"script", Dir / "missing.IFS"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("missing.IFS"), std::string::npos) << r.Err;

  r = Run({"script"});
  EXPECT_EQ(r.Status, 2);
}

TEST_F(ElxScript, DevicesOfASimulatedNetwork) {
  WriteBytes(Dir / "net.json", R"({"devices":[
  {"id":"NUVR 2 detector","addr":5,"model":"generic","properties":[
    {"name":"GAIN","id":50,"type":"u2/.1","value":12.3}]}]})");
  WriteBytes(Dir / "gain.IFS", "begin Writeln(DevGetStrU('NUVR 2 detector', 'GAIN')); end.\n");
  TRun r = Run({"script", Dir / "gain.IFS", "--sim", Dir / "net.json"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Lines(r.Out).at(1), "12.3");
  // Without a network there is no channel.
  r = Run({"script", Dir / "gain.IFS"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Lines(r.Out).at(1), "No active channel found");
}

}  // namespace
}  // namespace elx::test
