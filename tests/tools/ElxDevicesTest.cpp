// elx detect, props and dev on a simulated network from a scenario file, and without a driver
// daemon.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestUtil.h"
#include "tools/elx/Elx.h"

namespace elx {
namespace {

// A detector at 3, a device with an empty identification at 7, one whose identification holds
// "KPU" and "KSU" at 9, and a generic device with two scaled properties at 100.
constexpr const char* kScenario = R"({"devices":[
  {"id":"KDU 120 UV detector","addr":3},
  {"id":"","addr":7,"model":"generic"},
  {"id":"KPU 7 pump with KSU head","addr":9,"model":"pump"},
  {"id":"NUVR 2 detector","addr":100,"model":"generic","properties":[
    {"name":"GAIN","id":50,"type":"u2/.1","value":12.3},
    {"name":"OFFS","id":51,"type":"s4/*5","value":2}]}]})";

// It has the same shape as the result in the conversion tests; each file's anonymous namespace
// keeps the two apart.
struct TRun {
  int Status;
  std::string Out, Err;
};

// Every test starts with a fresh temporary directory, a settings file probing up to address 100
// and the scenario beside it, so a test may rewrite the settings without affecting the others.
class ElxDevices : public ::testing::Test {
 protected:
  test::TTempDir Dir;
  test::TRecordingServices Services;
  std::string SettingsFile, ScenarioFile;

  void SetUp() override {
    SettingsFile = Dir / "settings.INI";
    ScenarioFile = Dir / "net.json";
    Settings("[Devices]\nMaxVXAddr=100\n");
    test::WriteBytes(ScenarioFile, kScenario);
  }
  void Settings(const std::string& text) { test::WriteBytes(SettingsFile, text); }
  // The --settings option is prepended so each run reads this fixture's file; the vector is taken
  // by value, so the caller's rows stay as written.
  TRun Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--settings", SettingsFile});
    std::ostringstream out, err;
    int status = ElxMain(args, out, err);
    return {status, out.str(), err.str()};
  }
};

TEST_F(ElxDevices, DetectPrintsTheLinesInAddressOrder) {
  TRun r = Run({"detect", "--sim", ScenarioFile});
  EXPECT_EQ(r.Status, 0) << r.Err;
  // Each line is the address right-aligned in three columns, a blank and the identification. The
  // empty identification at 7 leaves a trailing blank, and 100 fills all three columns.
  EXPECT_EQ(r.Out, " 3 KDU 120 UV detector\n 7 \n 9 KPU 7 pump with KSU head\n100 NUVR 2 detector\n");
  EXPECT_EQ(r.Err, "");
}

// --json: one document, each device with its address and identification.
TEST_F(ElxDevices, DetectAsJson) {
  TRun r = Run({"detect", "--sim", ScenarioFile, "--json"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(nlohmann::json::parse(r.Out), nlohmann::json::parse(R"({"devices":[
      {"addr":3,"id":"KDU 120 UV detector"},{"addr":7,"id":""},{"addr":9,"id":"KPU 7 pump with KSU head"},
      {"addr":100,"id":"NUVR 2 detector"}]})"));
  // With nothing to probe, the document still holds the devices key, as an empty array.
  Settings("[Devices]\nMaxVXAddr=0\n");
  EXPECT_EQ(nlohmann::json::parse(Run({"detect", "--sim", ScenarioFile, "--json"}).Out),
            nlohmann::json::parse(R"({"devices":[]})"));
}

TEST_F(ElxDevices, DetectProbesUpToMaxVXAddr) {
  // A limit of 8 stops the probe before the device at 9.
  Settings("[Devices]\nMaxVXAddr=8\n");
  EXPECT_EQ(Run({"detect", "--sim", ScenarioFile}).Out, " 3 KDU 120 UV detector\n 7 \n");
  Settings("[Devices]\nMaxVXAddr=0\n");
  TRun none = Run({"detect", "--sim", ScenarioFile});
  EXPECT_EQ(none.Status, 0);
  EXPECT_EQ(none.Out, "");
  // Without the key, 20 addresses.
  Settings("");
  // The default of 20 reaches 3, 7 and 9 but not 100.
  EXPECT_EQ(Run({"detect", "--sim", ScenarioFile}).Out, " 3 KDU 120 UV detector\n 7 \n 9 KPU 7 pump with KSU head\n");
}

TEST_F(ElxDevices, PropsPrintsNameTypeAndUserValue) {
  TRun r = Run({"props", "100", "--sim", ScenarioFile});
  EXPECT_EQ(r.Status, 0) << r.Err;
  // Each line is name, type and value separated by tabs. The type is printed as the scenario gives
  // it, and a property of type e prints an empty value.
  EXPECT_EQ(r.Out,
            "VALUE\tf4\t0\n"
            "RESET\te\t\n"
            "GAIN\tu2/.1\t12.3\n"
            "OFFS\ts4/*5\t2.00\n"
            "STATUS\ts2\t0\n");
  EXPECT_EQ(r.Err, "");
  // The option may come first.
  TRun pump = Run({"props", "--sim", ScenarioFile, "9"});
  EXPECT_EQ(pump.Status, 0) << pump.Err;
  EXPECT_NE(pump.Out.find("FLOW\tu2/.3\t0.000\n"), std::string::npos) << pump.Out;
  EXPECT_NE(pump.Out.find("PRESS_H\tu2\t400\n"), std::string::npos) << pump.Out;
}

// Status 1 marks a failed run and status 2 a usage error. ErrStart is compared as a prefix, so
// text after it, such as a system message, may vary.
struct TFailRow {
  const char* Name;
  std::vector<std::string> Args;
  int Status;
  std::string ErrStart;
};

TEST_F(ElxDevices, ErrorsAndUsage) {
  test::WriteBytes(Dir / "bad.json", R"({"devices":[{"addr":3}]})");
  // The row with two addresses has no --sim and still gets status 2 rather than the driver
  // failure, so arguments are checked before any network is reached.
  const std::vector<TFailRow> rows = {
      {"no device at the address", {"props", "8", "--sim", ScenarioFile}, 1, "elx: No device answers at address 8.\n"},
      {"address not a number", {"props", "x", "--sim", ScenarioFile}, 2, "elx: props: the address must be from 1 to 255\n"},
      {"address too large", {"props", "256", "--sim", ScenarioFile}, 2, "elx: props: the address must be from 1 to 255\n"},
      {"no address", {"props", "--sim", ScenarioFile}, 2, "elx: props: one address is needed\n"},
      {"two addresses", {"props", "3", "4"}, 2, "elx: props: one address is needed\n"},
      {"detect takes no file", {"detect", ScenarioFile}, 2, "elx: detect: unexpected argument " + ScenarioFile + "\n"},
      {"unknown option", {"detect", "--fast"}, 2, "elx: detect: unexpected argument --fast\n"},
      {"--sim without file", {"detect", "--sim"}, 2, "elx: detect: unexpected argument --sim\n"},
      {"damaged scenario", {"detect", "--sim", Dir / "bad.json"}, 1, "elx: " + Dir / "bad.json"},
      {"missing scenario", {"detect", "--sim", Dir / "none.json"}, 1, "elx: "},
  };
  for (const TFailRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TRun r = Run(row.Args);
    EXPECT_EQ(r.Status, row.Status);
    // Nothing reaches standard output on any failure, usage errors included.
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err.substr(0, row.ErrStart.size()), row.ErrStart) << r.Err;
  }
}

// An environment variable set for the life of the object, restored afterwards.
class TEnvVar {
 public:
  // The current value is saved before it is changed; a null value unsets the variable instead of
  // setting it to an empty string.
  TEnvVar(const char* name, const std::string* value) : FName(name) {
    if (const char* v = std::getenv(name)) FSaved = v;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  // Restores the saved value, or unsets the variable if it had none, so a variable the test
  // created does not outlive it.
  ~TEnvVar() {
    if (FSaved)
      setenv(FName, FSaved->c_str(), 1);
    else
      unsetenv(FName);
  }

 private:
  // The name is not copied, so it must outlive the object, as the string literals passed here do.
  const char* FName;
  // Empty when the variable was unset, which keeps an unset variable apart from one set to an
  // empty string.
  std::optional<std::string> FSaved;
};

// Without a driver daemon: one error line that names the socket (as the program finds it:
// VXNET_SOCKET, else VX_DRV.INI beside the settings file, else the default place) and says what
// to do; status 1 for every device command.
TEST_F(ElxDevices, WithoutTheDriverDaemon) {
  // XDG_RUNTIME_DIR points into the temporary directory, so the default socket place checked at
  // the end lies there too.
  const std::string runtime = Dir.Path().string();
  TEnvVar xdg("XDG_RUNTIME_DIR", &runtime);
  const std::string fromEnv = Dir / "env.sock";
  const std::string fromIni = Dir / "ini.sock";
  // The settings file is in Dir, so this INI lies beside it. Its socket path names no existing
  // file, which gives the expected "No such file or directory".
  test::WriteBytes(Dir / "VX_DRV.INI", "[vx_drv\\Parameters]\nSocket Path=" + fromIni + "\n");
  struct TRow {
    const char* Name;
    const std::string* Env;
    std::string Socket;
  };
  // In the first row the INI is present as well, so the variable takes precedence over it; the
  // second row unsets the variable, and the INI's path is named.
  const std::vector<TRow> rows = {
      {"VXNET_SOCKET", &fromEnv, fromEnv},
      {"VX_DRV.INI beside the settings", nullptr, fromIni},
  };
  for (const TRow& row : rows) {
    // The variable is scoped to one row, so it is restored before the next row sets it again.
    TEnvVar socket("VXNET_SOCKET", row.Env);
    // Detect, props and both forms of dev all fail alike with status 1, the write included.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"detect"}, {"props", "3"}, {"dev", "4"}, {"dev", "4", "FLOW", "1"}}) {
      // The argument count tells the two dev forms apart in the trace.
      SCOPED_TRACE(std::string(row.Name) + ": " + args[0] + " " + std::to_string(args.size()));
      const TRun r = Run(args);
      EXPECT_EQ(r.Status, 1);
      EXPECT_EQ(r.Out, "");
      EXPECT_EQ(r.Err, "elx: The network driver cannot be reached: no driver daemon answers on " + row.Socket +
                           " (No such file or directory). Start vxnetd, or use --sim SCENARIO.json for a simulated "
                           "network.\n");
    }
  }
  // Without either, the default place of the socket rule.
  std::filesystem::remove(Dir / "VX_DRV.INI");
  // With the INI removed and the variable unset, the socket falls back to elutrix/VX_DRV.sock
  // under XDG_RUNTIME_DIR.
  TEnvVar socket("VXNET_SOCKET", nullptr);
  const TRun r = Run({"dev", "4"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find(runtime + "/elutrix/VX_DRV.sock"), std::string::npos) << r.Err;
}

// The built-in instrument: a detector at 3, a pump at 4 (FLOW u2/.3 in ml/min, 1 ml/min at the
// start), an autosampler at 5.
constexpr const char* kInstrument = R"({"devices":[
  {"id":"KDU 120 UV detector","addr":3},
  {"id":"KPU 7120 gradient pump","addr":4,"flow":1},
  {"id":"KSU 20 autosampler","addr":5}]})";

// SetUp calls the base first, so the settings and scenario exist before the instrument file is
// added in the same directory.
class ElxDev : public ElxDevices {
 protected:
  std::string Instrument;
  void SetUp() override {
    ElxDevices::SetUp();
    Instrument = Dir / "instrument.json";
    test::WriteBytes(Instrument, kInstrument);
  }
};

TEST_F(ElxDev, ReadsThePropertiesOneValueOrWritesOne) {
  // Every property, as props prints them.
  const TRun all = Run({"dev", "4", "--sim", Instrument});
  EXPECT_EQ(all.Status, 0) << all.Err;
  // Given only an address, dev prints the same listing as props.
  EXPECT_EQ(all.Out, Run({"props", "4", "--sim", Instrument}).Out);
  // The scenario's flow of 1 is shown with the three decimals that its type u2/.3 gives.
  EXPECT_NE(all.Out.find("FLOW\tu2/.3\t1.000\n"), std::string::npos) << all.Out;

  struct TRow {
    const char* Name;
    std::vector<std::string> Args;
    std::string Out;
  };
  // A write prints the value read back after rounding to the type's step, so 0.0004 becomes 0.000,
  // and 65.535 is the top of the range named in the refusals below. Property names match in any
  // case, and a comma is taken as the decimal point.
  const std::vector<TRow> rows = {
      {"one value in user units", {"dev", "4", "FLOW"}, "1.000\n"},
      {"the name in another case", {"dev", "4", "flow"}, "1.000\n"},
      {"a write prints the value read back", {"dev", "4", "FLOW", "2.5"}, "2.500\n"},
      {"rounded to the device's resolution", {"dev", "4", "FLOW", "0.0004"}, "0.000\n"},
      {"the largest value", {"dev", "4", "FLOW", "65.535"}, "65.535\n"},
      {"a comma as decimal separator", {"dev", "4", "GRAD_B", "12,5"}, "12.5\n"},
      {"unscaled", {"dev", "4", "PRESS_H", "65535"}, "65535\n"},
      {"a command prints nothing", {"dev", "4", "STOP", "1"}, ""},
      {"the option first", {"dev", "--sim", Instrument, "3", "WAVELEN", "254"}, "254\n"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    std::vector<std::string> args = row.Args;
    // The --sim option is appended only where the row does not give it, so the row with the option
    // first keeps that order.
    if (std::find(args.begin(), args.end(), "--sim") == args.end()) args.insert(args.end(), {"--sim", Instrument});
    const TRun r = Run(args);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, row.Out);
    // A read or write that succeeds leaves standard error empty.
    EXPECT_EQ(r.Err, "");
  }
}

// --json: the properties with name, type and value; one property's value; a write with the value
// read back (null where the device reports none).
TEST_F(ElxDev, JsonHasTheFieldsOfTheListing) {
  const TRun all = Run({"dev", "4", "--sim", Instrument, "--json"});
  ASSERT_EQ(all.Status, 0) << all.Err;
  const nlohmann::json j = nlohmann::json::parse(all.Out);
  EXPECT_EQ(j.at("addr"), 4);
  // The listing's lines, one object each.
  std::vector<std::string> lines;
  std::istringstream listing(Run({"dev", "4", "--sim", Instrument}).Out);
  for (std::string l; std::getline(listing, l);) lines.push_back(l);
  // Joining each JSON property as name, tab, type, tab, value must give the listing's line at the
  // same index. So the JSON keeps the listing's order and holds each value as the same text.
  ASSERT_EQ(j.at("properties").size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const nlohmann::json& p = j.at("properties")[i];
    EXPECT_EQ(p.at("name").get<std::string>() + "\t" + p.at("type").get<std::string>() + "\t" +
                  p.at("value").get<std::string>(),
              lines[i]);
  }

  struct TRow {
    const char* Name;
    std::vector<std::string> Args;
    std::string Json;
  };
  // The "written" key echoes the text given and "value" holds the text read back, so 2.5 becomes
  // "2.500".
  const std::vector<TRow> rows = {
      {"one value", {"dev", "4", "FLOW"}, R"({"addr":4,"property":"FLOW","value":"1.000"})"},
      {"a write", {"dev", "4", "FLOW", "2.5"}, R"({"addr":4,"property":"FLOW","written":"2.5","value":"2.500"})"},
      {"a command", {"dev", "4", "STOP", "1"}, R"({"addr":4,"property":"STOP","written":"1","value":null})"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    std::vector<std::string> args = row.Args;
    args.insert(args.end(), {"--sim", Instrument, "--json"});
    const TRun r = Run(args);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(nlohmann::json::parse(r.Out), nlohmann::json::parse(row.Json)) << r.Out;
  }
}

TEST_F(ElxDev, ErrorsAndUsage) {
  // A range is shown with the type's decimals: 0.000 to 65.535 for FLOW, and 0 to 65535 for the
  // unscaled PRESS_H.
  const std::vector<TFailRow> rows = {
      {"70 ml/min is beyond what FLOW holds", {"dev", "4", "FLOW", "70"}, 1,
       "elx: KPU 7120 gradient pump.FLOW: 70 is out of range 0.000 to 65.535\n"},
      {"negative", {"dev", "4", "FLOW", "-1"}, 1, "elx: KPU 7120 gradient pump.FLOW: -1 is out of range 0.000 to 65.535\n"},
      {"no number", {"dev", "4", "FLOW", "fast"}, 1,
       "elx: KPU 7120 gradient pump.FLOW: 'fast' is not a number (0.000 to 65.535)\n"},
      {"unscaled beyond 16 bits", {"dev", "4", "PRESS_H", "65536"}, 1,
       "elx: KPU 7120 gradient pump.PRESS_H: 65536 is out of range 0 to 65535\n"},
      {"no such property", {"dev", "4", "FLOWX"}, 1,
       "elx: The device at address 4 (KPU 7120 gradient pump) has no property FLOWX (\"elx dev 4\" lists them).\n"},
      {"no such property to write", {"dev", "4", "FLOWX", "1"}, 1,
       "elx: The device at address 4 (KPU 7120 gradient pump) has no property FLOWX (\"elx dev 4\" lists them).\n"},
      {"a property the device only reports", {"dev", "4", "PRESS", "1"}, 1,
       "elx: PRESS of the device at address 4 (KPU 7120 gradient pump) cannot be written (the device only reports "
       "it).\n"},
      {"no device at the address", {"dev", "8"}, 1, "elx: No device answers at address 8.\n"},
      {"no device to write", {"dev", "8", "FLOW", "1"}, 1, "elx: No device answers at address 8.\n"},
      {"no address", {"dev", "--sim", Instrument}, 2, "elx: dev: one address is needed\n"},
      {"address not a number", {"dev", "pump"}, 2, "elx: dev: the address must be from 1 to 255\n"},
      {"address 0", {"dev", "0"}, 2, "elx: dev: the address must be from 1 to 255\n"},
      {"one word too many", {"dev", "4", "FLOW", "1", "2"}, 2, "elx: dev: takes ADDR, PROP and VALUE, no more\n"},
  };
  for (const TFailRow& row : rows) {
    SCOPED_TRACE(row.Name);
    std::vector<std::string> args = row.Args;
    // Only run failures get the instrument. Usage rows are refused before any network is needed,
    // and the one usage row that names --sim gives it itself.
    if (row.Status == 1) args.insert(args.end(), {"--sim", Instrument});
    const TRun r = Run(args);
    EXPECT_EQ(r.Status, row.Status);
    EXPECT_EQ(r.Out, "");
    // The refusal is shown once (it is logged as an error and raised with the same words).
    EXPECT_EQ(r.Err.substr(0, row.ErrStart.size()), row.ErrStart) << r.Err;
    if (row.Status == 1) {
      // For run failures, the whole of standard error is that one line.
      EXPECT_EQ(r.Err, row.ErrStart);
    }
  }
  // Help is not an error: it exits with status 0 and prints its text on standard output.
  const TRun help = Run({"dev", "--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("ADDR"), std::string::npos) << help.Out;
  EXPECT_NE(help.Out.find("VALUE"), std::string::npos) << help.Out;
}

// Scripts write device properties through the same check: the refusal is told (by the device's
// error box and by the host's message, both on standard error) and the function's result is
// false; the value stays as it was. Standard output keeps only what the script wrote.
TEST_F(ElxDev, AScriptCannotWriteAValueThePropertyCannotHold) {
  test::WriteBytes(Dir / "flow.IFS", R"(begin
  if not DevSetStrU('KPU 7120 gradient pump', 'FLOW', '70') then Writeln('refused');
  if not DevSetStr('KPU 7120 gradient pump', 'FLOW', '70000') then Writeln('refused');
  Writeln(DevGetStrU('KPU 7120 gradient pump', 'FLOW'));
  if DevSetStrU('KPU 7120 gradient pump', 'FLOW', '2.5') then Writeln(DevGetStrU('KPU 7120 gradient pump', 'FLOW'));
end.
)");
  const TRun r = Run({"script", Dir / "flow.IFS", "--sim", Instrument});
  EXPECT_EQ(r.Status, 0) << r.Err;
  // DevSetStrU takes user units and DevSetStr the raw value, so 70000 is checked against 0 to
  // 65535. Both refusals leave 1.000 in place until the accepted write makes it 2.500.
  EXPECT_EQ(r.Out,
            "refused\n"
            "refused\n"
            "1.000\n"
            "2.500\n");
  // Each refusal appears twice, the line with the elx prefix first, and the script's own start and
  // finish lines open and close standard error.
  EXPECT_EQ(r.Err,
            "Script is running.\n"
            "elx: KPU 7120 gradient pump.FLOW: 70 is out of range 0.000 to 65.535\n"
            "KPU 7120 gradient pump.FLOW: 70 is out of range 0.000 to 65.535\n"
            "elx: KPU 7120 gradient pump.FLOW: 70000 is out of range 0 to 65535\n"
            "KPU 7120 gradient pump.FLOW: 70000 is out of range 0 to 65535\n"
            "Script finished, no errors.\n");
}

// A device that lists a property but never describes it: props (and dev) fail instead of
// printing a part of the properties as if it were all.
TEST_F(ElxDev, IncompleteDescriptionsFail) {
  // Setting "described" to false leaves GAIN's description unanswered.
  test::WriteBytes(Dir / "faulty.json", R"({"devices":[{"id":"GEN 6","addr":6,"model":"generic","properties":[
    {"name":"GAIN","id":50,"type":"u2/.1","value":12.3,"described":false}]}]})");
  for (const char* command : {"props", "dev"}) {
    SCOPED_TRACE(command);
    const TRun r = Run({command, "6", "--sim", Dir / "faulty.json"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "");
    // Both commands fail with the same two lines and print nothing, so a partial listing is never
    // passed off as the whole.
    EXPECT_EQ(r.Err,
              "elx: Module.GEN 6: 2 property descriptions not answered\n"
              "elx: The device at address 6 (GEN 6) did not describe all its properties (3 described).\n");
  }
}

// Texts from the devices do not reach the terminal as control characters.
TEST_F(ElxDev, DeviceTextsAreEscaped) {
  // In the raw string the backslash escapes are JSON, so the scenario reader turns them into a
  // real escape character, a bell and a tab in the property name.
  test::WriteBytes(Dir / "odd.json", R"({"devices":[{"id":"KDU\u001b[2J odd\\name\u0007","addr":3,
    "properties":[{"name":"GA\tIN","id":50,"type":"u2/.1","value":1}]}]})");
  const TRun detect = Run({"detect", "--sim", Dir / "odd.json"});
  EXPECT_EQ(detect.Status, 0) << detect.Err;
  // Control characters print as \x followed by two uppercase hex digits, and a backslash is
  // doubled, so the output stays printable.
  EXPECT_EQ(detect.Out, " 3 KDU\\x1B[2J odd\\\\name\\x07\n");
  const TRun props = Run({"props", "3", "--sim", Dir / "odd.json"});
  EXPECT_EQ(props.Status, 0) << props.Err;
  // The tab in the name becomes \x09, so it cannot be read as the column separator; the value 1
  // prints as 1.0 under u2/.1.
  EXPECT_NE(props.Out.find("GA\\x09IN\tu2/.1\t1.0\n"), std::string::npos) << props.Out;
  const TRun missing = Run({"dev", "3", "NONE", "--sim", Dir / "odd.json"});
  // Error messages escape the identification in the same way.
  EXPECT_EQ(missing.Err,
            "elx: The device at address 3 (KDU\\x1B[2J odd\\\\name\\x07) has no property NONE (\"elx dev 3\" lists them).\n");
}

}  // namespace
}  // namespace elx
