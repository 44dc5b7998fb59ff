// elx detect and elx props on a simulated network from a scenario file.
#include <gtest/gtest.h>

#include <cstdlib>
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

struct TRun {
  int Status;
  std::string Out, Err;
};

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
  EXPECT_EQ(r.Out, " 3 KDU 120 UV detector\n 7 \n 9 KPU 7 pump with KSU head\n100 NUVR 2 detector\n");
  EXPECT_EQ(r.Err, "");
}

TEST_F(ElxDevices, DetectProbesUpToMaxVXAddr) {
  Settings("[Devices]\nMaxVXAddr=8\n");
  EXPECT_EQ(Run({"detect", "--sim", ScenarioFile}).Out, " 3 KDU 120 UV detector\n 7 \n");
  Settings("[Devices]\nMaxVXAddr=0\n");
  TRun none = Run({"detect", "--sim", ScenarioFile});
  EXPECT_EQ(none.Status, 0);
  EXPECT_EQ(none.Out, "");
  // Without the key, 20 addresses.
  Settings("");
  EXPECT_EQ(Run({"detect", "--sim", ScenarioFile}).Out, " 3 KDU 120 UV detector\n 7 \n 9 KPU 7 pump with KSU head\n");
}

TEST_F(ElxDevices, PropsPrintsNameTypeAndUserValue) {
  TRun r = Run({"props", "100", "--sim", ScenarioFile});
  EXPECT_EQ(r.Status, 0) << r.Err;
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

struct TFailRow {
  const char* Name;
  std::vector<std::string> Args;
  int Status;
  std::string ErrStart;
};

TEST_F(ElxDevices, ErrorsAndUsage) {
  test::WriteBytes(Dir / "bad.json", R"({"devices":[{"addr":3}]})");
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
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err.substr(0, row.ErrStart.size()), row.ErrStart) << r.Err;
  }
}

// Without a driver daemon the driver cannot be opened: one error line, status 1.
TEST_F(ElxDevices, WithoutTheDriverDaemon) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedValue = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", Dir.Path().c_str(), 1);
  TRun detect = Run({"detect"});
  TRun props = Run({"props", "3"});
  if (saved)
    setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(detect.Status, 1);
  EXPECT_EQ(detect.Out, "");
  EXPECT_NE(detect.Err.find("Open Failed"), std::string::npos) << detect.Err;
  EXPECT_EQ(props.Status, 1);
  EXPECT_EQ(props.Out, "");
  EXPECT_NE(props.Err.find("elx: The network driver cannot be opened.\n"), std::string::npos) << props.Err;
}

}  // namespace
}  // namespace elx
