// Scenario files: the examples, the choice of model, property changes, and damaged scenarios
// reported with the file, the key and what is wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "tests/sim/SimTestUtil.h"

namespace elx::sim::test {
namespace {

// Path of an example scenario in the directory named by the ELX_SIM_SCENARIOS macro.
std::string Example(const char* name) { return std::string(ELX_SIM_SCENARIOS) + "/" + name; }

TEST(Scenario, DefaultFileIsTheBuiltInScenario) {
  const auto r = LoadScenarioFile(Example("default.json"));
  ASSERT_TRUE(r.Ok) << r.Error;
  // The default file must compare equal to DefaultScenario(), with devices at addresses 3, 4 and
  // 5.
  EXPECT_TRUE(r.Scenario == DefaultScenario());
  ASSERT_EQ(r.Scenario.Devices.size(), 3u);
  EXPECT_EQ(r.Scenario.Devices[0].Addr, 3);
  EXPECT_EQ(r.Scenario.Devices[1].Addr, 4);
  EXPECT_EQ(r.Scenario.Devices[2].Addr, 5);
}

TEST(Scenario, AnalyserFileHasTheFiveDevices) {
  const auto r = LoadScenarioFile(Example("analyser.json"));
  ASSERT_TRUE(r.Ok) << r.Error;
  struct TRow {
    int Addr;
    const char* Pattern;
    TSimModel Model;
  };
  // The identification only has to contain the pattern; the model is checked exactly.
  const TRow rows[] = {{3, "AAA_IKB", TSimModel::AnalyserIK},
                       {4, "KPU", TSimModel::AnalyserPump},
                       {5, "KPU", TSimModel::AnalyserPump},
                       {6, "DET", TSimModel::AnalyserDet},
                       {7, "ASQ", TSimModel::AnalyserAS}};
  ASSERT_EQ(r.Scenario.Devices.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(rows[i].Addr);
    const auto& d = r.Scenario.Devices[i];
    EXPECT_EQ(d.Addr, rows[i].Addr);
    EXPECT_NE(d.Id.find(rows[i].Pattern), std::string::npos);
    EXPECT_EQ(d.Model, rows[i].Model);
  }
}

TEST(Scenario, DynamicFileHasADeviceWithoutAddress) {
  const auto r = LoadScenarioFile(Example("dynamic.json"));
  ASSERT_TRUE(r.Ok) << r.Error;
  ASSERT_EQ(r.Scenario.Devices.size(), 3u);
  // The third device has no address (0) and is known by its serial number.
  EXPECT_EQ(r.Scenario.Devices[2].Addr, 0);
  EXPECT_EQ(r.Scenario.Devices[2].Serial, std::optional<uint32_t>(0x00C0FFEE));
}

TEST(Scenario, ModelFromTheIdentification) {
  struct TRow {
    const char* Id;
    TSimModel Model;
  };
  // "KPU/KSU combi" and "KSU with KDU" show that KSU decides over KPU and KDU when both appear. An
  // identification with none of the patterns, or an empty one, gives Generic.
  const TRow rows[] = {{"KDU 120", TSimModel::Detector},  {"KPU 7120", TSimModel::Pump},
                       {"KSU 20", TSimModel::Autosampler}, {"thermostat", TSimModel::Generic},
                       {"", TSimModel::Generic},          {"KPU/KSU combi", TSimModel::Autosampler},
                       {"KSU with KDU", TSimModel::Autosampler}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Id);
    EXPECT_EQ(ModelFromId(row.Id), row.Model);
    // The same identification written into a scenario must yield the model that ModelFromId gives.
    const auto r = ParseScenario(std::string(R"({"devices":[{"addr":3,"id":")") + row.Id + "\"}]}");
    EXPECT_TRUE(r.Ok) << r.Error;
    if (r.Ok) {
      EXPECT_EQ(r.Scenario.Devices[0].Model, row.Model);
    }
  }
}

TEST(Scenario, GlobalKeysAndDefaults) {
  // The largest unsigned 64-bit value is accepted as a seed, and a latency of 0 is allowed.
  const auto r = ParseScenario(R"({"workstation":9,"latency":0,"seed":18446744073709551615,"devices":[]})");
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Scenario.Workstation, 9);
  EXPECT_EQ(r.Scenario.Latency, 0);
  EXPECT_EQ(r.Scenario.Seed, 18446744073709551615ull);
  // Without global keys the workstation is 2 and the latency 5, and an id that matches no model
  // gives Generic.
  const auto d = ParseScenario(R"({"devices":[{"addr":3,"id":"x"}]})");
  ASSERT_TRUE(d.Ok) << d.Error;
  EXPECT_EQ(d.Scenario.Workstation, 2);
  EXPECT_EQ(d.Scenario.Latency, 5);
  EXPECT_EQ(d.Scenario.Devices[0].Model, TSimModel::Generic);
}

TEST(Scenario, PropertiesChangeAndExtendTheModel) {
  // Model properties can change their type, value, identifier and direction, and a new property
  // given an id and a type extends the model.
  const auto r = ParseScenario(R"({"devices":[{"addr":4,"id":"KPU","properties":[
      {"name":"FLOW","type":"u2/.2","value":1.25},
      {"name":"PRGBYTES","type":"prgbyteskpu1.2"},
      {"name":"PRESS_H","id":60,"input":false},
      {"name":"LAMP","id":61,"type":"u2","output":false,"value":1}]}]})");
  ASSERT_TRUE(r.Ok) << r.Error;
  TSimNetwork net(r.Scenario, kStart);
  TSimDevice* d = net.Device(4);
  EXPECT_EQ(d->Prop("FLOW")->Type(), "u2/.2");
  // 1.25 at the new two decimals is raw 125.
  EXPECT_EQ(d->Prop("FLOW")->Raw(), 125);
  EXPECT_EQ(d->Prop("PRGBYTES")->Type(), "prgbyteskpu1.2");
  EXPECT_EQ(d->Prop("PRESS_H")->Id(), 60);
  // Setting input false on PRESS_H leaves it an output.
  EXPECT_FALSE(d->Prop("PRESS_H")->Input());
  EXPECT_TRUE(d->Prop("PRESS_H")->Output());
  ASSERT_NE(d->Prop("LAMP"), nullptr);
  // LAMP with output false is input only, and its value 1 at plain "u2" is raw 1.
  EXPECT_TRUE(d->Prop("LAMP")->Input());
  EXPECT_FALSE(d->Prop("LAMP")->Output());
  EXPECT_EQ(d->Prop("LAMP")->Raw(), 1);
}

// Damaged scenarios: each is refused with a text naming the source, the key and the fault.
TEST(Scenario, DamagedScenariosAreReported) {
  struct TRow {
    const char* Name;
    const char* Text;
    const char* Error;  // expected after "test: "
  };
  // Checks run per model, so a pump refuses "period". A huge addr is refused as not a whole number
  // rather than as out of range. Property identifier 16 is refused because it is a request word,
  // 33 clashes with the generic STATUS, and address 2 is the default workstation.
  const TRow rows[] = {
      {"not JSON", R"({"devices":[)", "not valid JSON: parse error at line 1, column 13"},
      {"empty text", "", "not valid JSON"},
      {"number beyond a double", R"({"devices":[],"latency":1e999})", "not valid JSON: number overflow parsing '1e999'"},
      {"a list", R"([1,2])", "the scenario must be a JSON object"},
      {"no devices", R"({"latency":3})", "\"devices\" is missing"},
      {"devices not a list", R"({"devices":{}})", "devices: must be a list of devices"},
      {"unknown global key", R"({"devices":[],"latncy":3})", "latncy: unknown key"},
      {"workstation 0", R"({"devices":[],"workstation":0})", "workstation: must be between 1 and 255"},
      {"latency text", R"({"devices":[],"latency":"5"})", "latency: must be a whole number"},
      {"latency fraction", R"({"devices":[],"latency":2.5})", "latency: must be a whole number"},
      {"latency too long", R"({"devices":[],"latency":60001})", "latency: must be between 0 and 60000"},
      {"seed negative", R"({"devices":[],"seed":-1})", "seed: must be a whole number from 0"},
      {"device not an object", R"({"devices":[3]})", "devices[0]: must be an object"},
      {"no id", R"({"devices":[{"addr":3}]})", "devices[0]: \"id\" (the identification string) is missing"},
      {"id a number", R"({"devices":[{"addr":3,"id":5}]})", "devices[0].id: must be a text"},
      {"id with a zero byte", R"({"devices":[{"addr":3,"id":"a\u0000b"}]})", "devices[0].id: must not contain a zero byte"},
      {"id too long", nullptr, "devices[0].id: is longer than 255 bytes"},
      {"addr text", R"({"devices":[{"addr":"3","id":"x"}]})", "devices[0].addr: must be a whole number"},
      {"addr true", R"({"devices":[{"addr":true,"id":"x"}]})", "devices[0].addr: must be a whole number"},
      {"addr 0", R"({"devices":[{"addr":0,"id":"x"}]})", "devices[0].addr: must be between 1 and 255"},
      {"addr 256", R"({"devices":[{"addr":256,"id":"x"}]})", "devices[0].addr: must be between 1 and 255"},
      {"addr huge", R"({"devices":[{"addr":99999999999999999999,"id":"x"}]})", "devices[0].addr: must be a whole number"},
      {"addr twice", R"({"devices":[{"addr":3,"id":"x"},{"addr":3,"id":"y"}]})",
       "devices[1].addr: address 3 is already used by devices[0]"},
      {"addr of the workstation", R"({"devices":[{"addr":2,"id":"x"}]})", "devices[0].addr: 2 is the workstation's address"},
      {"unknown model", R"({"devices":[{"addr":3,"id":"x","model":"laser"}]})",
       "devices[0].model: unknown model \"laser\" (one of generic, detector"},
      {"unknown device key", R"({"devices":[{"addr":3,"id":"x","perid":3}]})", "devices[0].perid: unknown key"},
      {"key of another model", R"({"devices":[{"addr":3,"id":"KPU","period":3}]})",
       "devices[0].period: does not apply to model \"pump\""},
      {"dynamic with addr", R"({"devices":[{"addr":3,"id":"x","model":"dynamic"}]})",
       "devices[0].addr: a device of model \"dynamic\" takes its address from the network"},
      {"request delay with addr", R"({"devices":[{"addr":3,"id":"x","request_delay":3}]})",
       "devices[0].request_delay: applies only to a device without \"addr\""},
      {"request period 0", R"({"devices":[{"id":"x","request_period":0}]})", "devices[0].request_period: must be between 1"},
      {"serial too big", R"({"devices":[{"id":"x","serial":4294967296}]})", "devices[0].serial: must be between 0 and 4294967295"},
      {"period 0", R"({"devices":[{"addr":3,"id":"KDU","period":0}]})", "devices[0].period: must be between 1 and 65535"},
      {"chunks reversed", R"({"devices":[{"addr":3,"id":"KDU","chunk_min":9,"chunk_max":3}]})",
       "devices[0].chunk_max: must not be below chunk_min"},
      {"chunk too big", R"({"devices":[{"addr":3,"id":"KDU","chunk_max":5000}]})", "devices[0].chunk_max: must be between 1 and 4096"},
      {"stream yes", R"({"devices":[{"addr":3,"id":"KDU","stream":"yes"}]})", "devices[0].stream: must be true or false"},
      {"noise negative", R"({"devices":[{"addr":3,"id":"KDU","noise":-1}]})", "devices[0].noise: must be from 0"},
      {"peaks an object", R"({"devices":[{"addr":3,"id":"KDU","peaks":{}}]})", "devices[0].peaks: must be a list of peaks"},
      {"peak a number", R"({"devices":[{"addr":3,"id":"KDU","peaks":[5]}]})", "devices[0].peaks[0]: must be an object"},
      {"peak without time", R"({"devices":[{"addr":3,"id":"KDU","peaks":[{"height":1}]}]})", "devices[0].peaks[0]: \"time\" is missing"},
      {"peak without height", R"({"devices":[{"addr":3,"id":"KDU","peaks":[{"time":1}]}]})", "devices[0].peaks[0]: \"height\" is missing"},
      {"peak width 0", R"({"devices":[{"addr":3,"id":"KDU","peaks":[{"time":1,"height":1,"width":0}]}]})",
       "devices[0].peaks[0].width: must be from 0.001"},
      {"peak time negative", R"({"devices":[{"addr":3,"id":"KDU","peaks":[{"time":-1,"height":1}]}]})",
       "devices[0].peaks[0].time: must be from 0"},
      {"peak unknown key", R"({"devices":[{"addr":3,"id":"KDU","peaks":[{"time":1,"height":1,"sigma":2}]}]})",
       "devices[0].peaks[0].sigma: unknown key"},
      {"rate 0", R"({"devices":[{"addr":3,"id":"x","model":"thermostat","rate":0}]})", "devices[0].rate: must be from 0.001"},
      {"flow too high", R"({"devices":[{"addr":3,"id":"KPU","flow":70}]})", "devices[0].flow: must be from 0 to 65.535 ml/min"},
      {"program size 0", R"({"devices":[{"addr":3,"id":"KPU","program_size":0}]})", "devices[0].program_size: must be between 1 and 65535"},
      {"properties an object", R"({"devices":[{"addr":3,"id":"x","properties":{}}]})",
       "devices[0].properties: must be a list of properties"},
      {"property without name", R"({"devices":[{"addr":3,"id":"x","properties":[{"id":40}]}]})",
       "devices[0].properties[0]: \"name\" is missing"},
      {"property name empty", R"({"devices":[{"addr":3,"id":"x","properties":[{"name":""}]}]})",
       "devices[0].properties[0].name: must not be empty"},
      {"property unknown key", R"({"devices":[{"addr":3,"id":"x","properties":[{"name":"A","kind":"u2"}]}]})",
       "devices[0].properties[0].kind: unknown key"},
      {"new property without id", R"({"devices":[{"addr":3,"id":"x","properties":[{"name":"A","type":"u2"}]}]})",
       "devices[0].properties[0]: \"A\" is not a property of the model, so it needs \"id\""},
      {"new property without type", R"({"devices":[{"addr":3,"id":"x","properties":[{"name":"A","id":40}]}]})",
       "devices[0].properties[0]: \"A\" is not a property of the model, so it needs \"type\""},
      {"property id of a request word", R"({"devices":[{"addr":3,"id":"x","properties":[{"name":"A","id":16,"type":"u2"}]}]})",
       "devices[0].properties[0].id: 16 is not a property identifier"},
      {"property id 0", R"({"devices":[{"addr":3,"id":"x","properties":[{"name":"A","id":0,"type":"u2"}]}]})",
       "devices[0].properties[0].id: must be between 1 and 65535"},
      {"property id clash", R"({"devices":[{"addr":3,"id":"x","properties":[{"name":"A","id":33,"type":"u2"}]}]})",
       "devices[0].properties[0].id: identifier 33 is used by both STATUS and A"},
      {"property twice", R"({"devices":[{"addr":3,"id":"x","properties":[{"name":"VALUE"},{"name":"VALUE"}]}]})",
       "devices[0].properties[1].name: \"VALUE\" is given twice"},
      {"value of a command", R"({"devices":[{"addr":3,"id":"x","properties":[{"name":"RESET","value":1}]}]})",
       "devices[0].properties[0].value: a property of type \"e\" has no value"},
      {"value text", R"({"devices":[{"addr":3,"id":"x","properties":[{"name":"VALUE","value":"1"}]}]})",
       "devices[0].properties[0].value: must be a number"},
      {"neither input nor output", R"({"devices":[{"addr":3,"id":"x","properties":[{"name":"STATUS","output":false}]}]})",
       "devices[0].properties[0]: must be an input or an output object"},
      {"input not a boolean", R"({"devices":[{"addr":3,"id":"x","properties":[{"name":"STATUS","input":1}]}]})",
       "devices[0].properties[0].input: must be true or false"},
      {"described not a boolean", R"({"devices":[{"addr":3,"id":"x","properties":[{"name":"STATUS","described":"no"}]}]})",
       "devices[0].properties[0].described: must be true or false"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // The row with no text builds an id of 300 bytes, past the 255-byte limit.
    std::string text = row.Text ? row.Text : R"({"devices":[{"addr":3,"id":")" + std::string(300, 'x') + "\"}]}";
    const auto r = ParseScenario(text, "test");
    EXPECT_FALSE(r.Ok);
    // The message starts with "test: " because "test" is passed as the source name.
    const std::string expect = std::string("test: ") + row.Error;
    // Only the prefix is compared, so a message may carry more after it, such as the full list of
    // models.
    EXPECT_EQ(r.Error.substr(0, expect.size()), expect) << r.Error;
    // A refused scenario keeps no devices.
    EXPECT_TRUE(r.Scenario.Devices.empty());
  }
}

TEST(Scenario, FileErrorsNameTheFile) {
  // A file that cannot be opened is reported as its path followed by "cannot be opened", and
  // nothing more.
  const auto missing = LoadScenarioFile("/nonexistent/dir/net.json");
  EXPECT_FALSE(missing.Ok);
  EXPECT_EQ(missing.Error, "/nonexistent/dir/net.json: cannot be opened");

  // The process id in the temporary name keeps parallel test runs from sharing the file.
  const auto path = std::filesystem::temp_directory_path() / ("elx-sim-scenario-" + std::to_string(::getpid()) + ".json");
  {
    std::ofstream f(path);
    f << "{\n  \"devices\": [\n    {\"addr\": 3, \"id\": \"x\", \"model\": 5}\n  ]\n}\n";
  }
  const auto bad = LoadScenarioFile(path.string());
  // The file is removed before the checks, so it does not stay behind when one of them fails.
  std::filesystem::remove(path);
  EXPECT_FALSE(bad.Ok);
  // Errors in a file are prefixed with its path, then the key. Here a number stands where the
  // model name must be a text.
  EXPECT_EQ(bad.Error, path.string() + ": devices[0].model: must be a text");
}

TEST(Scenario, CheckOfAScenarioBuiltInCode) {
  TSimScenario s = DefaultScenario();
  // CheckScenario gives the same messages as parsing but with no source prefix, and "" for a good
  // scenario.
  EXPECT_EQ(CheckScenario(s), "");
  // Moving the third device to address 4 clashes with the pump at devices[1].
  s.Devices[2].Addr = 4;
  EXPECT_EQ(CheckScenario(s), "devices[2].addr: address 4 is already used by devices[1]");
  s = DefaultScenario();
  // Adding SIGNAL with identifier 35 clashes with the detector's own ZERO property.
  s.Devices[0].Properties.push_back({"SIGNAL", 35});
  EXPECT_EQ(CheckScenario(s), "devices[0].properties[0].id: identifier 35 is used by both SIGNAL and ZERO");
}

}  // namespace
}  // namespace elx::sim::test
