// elx script: a script run headless with its command line, its messages on standard output, the
// host's notes and compile errors with their place on standard error, UTF-8 script files, units from the script's folder and the scripts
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
  EXPECT_EQ(Lines(r.Out), (std::vector<std::string>{"2 a b|c", "x 7 8 9 - OK!", "x 7 8 9 - OK! - OK2!"}));
  EXPECT_EQ(r.Err, "Script is running.\nScript finished, no errors.\n");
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
  EXPECT_EQ(Lines(here.Out).at(0), "here");
  EXPECT_EQ(there.Status, 0) << there.Err;
  EXPECT_EQ(Lines(there.Out).at(0), "there x");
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
  EXPECT_EQ(Lines(r.Out).at(0), "Near Far");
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
  EXPECT_EQ(r.Out, "");
  ASSERT_EQ(Lines(r.Err).size(), 2u) << r.Err;
  EXPECT_EQ(Lines(r.Err)[0], "Script is running.");
  EXPECT_NE(Lines(r.Err)[1].find("gave up"), std::string::npos);
  // Quiet: the error all the same, without the note of the start.
  r = Run({"script", Dir / "raise.IFS", "-q"});
  EXPECT_EQ(r.Status, 1);
  ASSERT_EQ(Lines(r.Err).size(), 1u) << r.Err;
  EXPECT_NE(r.Err.find("gave up"), std::string::npos);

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
  EXPECT_EQ(Lines(r.Out).at(0), "12.3");
  // Without a network there is no channel: the host says so on standard error, and standard
  // output keeps only what the script wrote (an empty value).
  r = Run({"script", Dir / "gain.IFS"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "\n");
  EXPECT_NE(r.Err.find("No active channel found"), std::string::npos) << r.Err;
}

TEST_F(ElxScript, QuietLeavesOnlyWhatTheScriptSays) {
  WriteBytes(Dir / "hello.IFS", "begin Writeln('hello'); end.\n");
  for (const auto& args : {std::vector<std::string>{"-q", "script", Dir / "hello.IFS"},
                           std::vector<std::string>{"script", Dir / "hello.IFS", "--quiet"}}) {
    SCOPED_TRACE(args.front());
    const TRun r = Run(args);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "hello\n");
    EXPECT_EQ(r.Err, "");
  }
}

// Script files written by today's editors are UTF-8, with or without byte order mark; they run
// as the Windows-1252 text the records hold, and what that cannot hold is said, with its line.
TEST_F(ElxScript, Utf8ScriptFilesAreConvertedAndWhatCannotBeHeldIsNamed) {
  const struct {
    const char* Name;
    std::string Bytes, Out, Err;
  } rows[] = {
      {"with byte order mark", "\xEF\xBB\xBF" "begin Writeln('Ca\xC3\xA9 \xE2\x82\xAC'); end.\n", "Ca\xC3\xA9 \xE2\x82\xAC\n", ""},
      {"without byte order mark", "begin\n  Writeln('\xC2\xB5g/mL');\nend.\n", "\xC2\xB5g/mL\n", ""},
      {"characters the code page cannot hold", "begin\n  Writeln('a');\n  Writeln('\xE4\xB8\xAD\xE6\x96\x87 \xC3\xA9');\nend.\n",
       "a\n?? \xC3\xA9\n", ":3: U+4E2D U+6587 not in Windows-1252, replaced by \"?\"\n"},
      {"Windows-1252 as before", "begin Writeln('Caf\xE9'); end.\n", "Caf\xC3\xA9\n", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::string file = Dir / "text.IFS";
    WriteBytes(file, row.Bytes);
    const TRun r = Run({"script", file, "-q"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, row.Out);
    EXPECT_EQ(r.Err, row.Err.empty() ? "" : "elx: " + file + row.Err);
  }
}

}  // namespace
}  // namespace elx::test
