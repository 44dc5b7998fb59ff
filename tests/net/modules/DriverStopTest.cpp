// The module collection through a stop of the network driver: the driver (a daemon, simulated in
// the process) stops and starts again while the collection's timer work runs on the virtual
// clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Services.h"
#include "net/Detection.h"
#include "net/DriverRecovery.h"
#include "net/Modules.h"
#include "sim/InProcessNet.h"
#include "tests/TestUtil.h"

namespace elx::test {
namespace {

using enum TModuleDetectState;

// A detector at 3 (its data every 100 ms) and a pump at 4.
constexpr const char* kScenario = R"({"devices":[
  {"id":"KDU 120 UV detector","addr":3,"period":100},
  {"id":"KPU 7120 gradient pump","addr":4}]})";

sim::TSimScenario Scenario() {
  auto r = sim::ParseScenario(kScenario);
  if (!r.Ok) throw std::runtime_error(r.Error);
  return r.Scenario;
}

class DriverStopTest : public ::testing::Test {
 protected:
  TTempDir Dir;
  sim::TInProcessNet Net{Scenario()};
  std::vector<std::string> Log, Prompts;
  TScopedServices Scope{MakeServices()};
  std::unique_ptr<TModules> Modules;

  void SetUp() override {
    TModulesSettings s;
    s.MaxVXAddr = 4;  // detected at the first tick, and again after the driver came back
    Modules = std::make_unique<TModules>(Dir.Path().string(), s);
    InstallDetection(*Modules);
  }
  void TearDown() override { Modules.reset(); }

  TVXServices MakeServices() {
    TVXServices s;
    s.Log = [this](std::string_view l) { Log.emplace_back(l); };
    s.Ticks = [this] { return Net.Ticks(); };
    s.Now = [] { return 46000.5; };
    s.ProcessEvents = [this] { Net.ProcessEvents(); };
    s.Prompt = [this](TPromptKind, std::string_view text, TPromptButtons) {
      Prompts.emplace_back(text);
      return prOK;
    };
    s.DeviceFiles = &Net.DeviceFiles();
    return s;
  }
  // Main ticks, one a second, for that many seconds.
  void Seconds(int n) {
    for (int i = 0; i < n; ++i) {
      Net.Advance(1000);
      Modules->DoTimer();
    }
  }
  // The lines that tell of a stop of the driver.
  std::vector<std::string> Stops() const {
    std::vector<std::string> lines;
    for (const std::string& l : Log)
      if (l.find("the instrument network driver stopped") != std::string::npos) lines.push_back(l);
    return lines;
  }
  bool Present(int addr) {
    TModule* m = nullptr;
    return Modules->FindByAddr(addr, TDeviceMode::dmVexnet, m) && m->DetectState() == dsPresent && !m->IsDetecting();
  }
  std::size_t Errors() const {
    return std::count_if(Log.begin(), Log.end(), [](const std::string& l) { return l.rfind("ERR: ", 0) == 0; });
  }
  std::size_t Logged(std::string_view text) const {
    return std::count_if(Log.begin(), Log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
};

TEST_F(DriverStopTest, TheCollectionWaitsForTheDriverAndDetectsTheDevicesAgain) {
  Seconds(5);
  ASSERT_TRUE(Present(3));
  ASSERT_TRUE(Present(4));
  // A registered filter (the detector's data) and a pair announced directly (the marks).
  int data = 0, marks = 0;
  TVXDrvFilter filter;
  filter.SetSrcAddr(3);
  filter.SetCommand(79);
  filter.SetOnMessage([&](TVXDrvFilter&, TVXDriver&, const TVXMsgInfo&, bool& handled) {
    ++data;
    handled = true;
  });
  Modules->Driver()->AddDrvFilter(filter);
  TModule* detector = nullptr;
  ASSERT_TRUE(Modules->FindByAddr(3, TDeviceMode::dmVexnet, detector));
  detector->SetOnMark([&](TModule&) { ++marks; });
  Net.Control("mark 3");
  Seconds(2);
  EXPECT_GT(data, 0);
  EXPECT_EQ(marks, 1);
  ASSERT_TRUE(Stops().empty());

  const std::size_t errorsBefore = Errors();
  Net.StopDriver();
  Seconds(30);
  // One line for the stop, with its cause; nothing more while the driver is away.
  ASSERT_EQ(Stops().size(), 1u);
  EXPECT_EQ(Stops()[0].rfind("ERR: the instrument network driver stopped: the connection to the driver was lost (TVXDriver ", 0),
            0u)
      << Stops()[0];
  EXPECT_EQ(Errors(), errorsBefore + 1);
  EXPECT_TRUE(Prompts.empty());
  EXPECT_EQ(Modules->Driver(), nullptr);  // nobody sends while it is away
  EXPECT_TRUE(filter.Lost());

  Net.StartDriver();
  const int dataBefore = data;
  Seconds(6);  // the next try is at most 4 s away
  EXPECT_EQ(Logged("the instrument network driver is back after "), 1u);
  EXPECT_EQ(Stops().size(), 1u);
  ASSERT_NE(Modules->Driver(), nullptr);
  EXPECT_FALSE(filter.Lost());
  EXPECT_GT(data, dataBefore);
  // Detected again: both devices answer on the new network.
  EXPECT_TRUE(Modules->ScannedOnce());
  EXPECT_TRUE(Present(3));
  EXPECT_TRUE(Present(4));
  Net.Control("mark 3");
  Seconds(2);
  EXPECT_EQ(marks, 2);
  EXPECT_EQ(Errors(), errorsBefore + 1);
  EXPECT_TRUE(Prompts.empty());

  // A second stop is a second line.
  Net.StopDriver();
  Seconds(3);
  EXPECT_EQ(Stops().size(), 2u);
}

TEST_F(DriverStopTest, AValueSetWhileTheDriverIsAwayIsWrittenOnceItIsBack) {
  Seconds(5);
  TModule* pump = nullptr;
  ASSERT_TRUE(Modules->FindByAddr(4, TDeviceMode::dmVexnet, pump));
  TModuleProp* flow = nullptr;
  ASSERT_TRUE(pump->GetPropByName("FLOW", flow));
  Net.StopDriver();
  Seconds(2);
  ASSERT_EQ(Stops().size(), 1u);
  flow->SetUserValStr("1.25");
  EXPECT_TRUE(flow->Modified());
  Net.StartDriver();
  Seconds(10);
  EXPECT_EQ(Net.Network().Device(4)->ReadText("FLOW"), "1.250");
  EXPECT_FALSE(flow->Modified());
  EXPECT_EQ(Stops().size(), 1u);
}

TEST(DriverRetryDelay, TriesComeAfterAGrowingWaitOfAtMostFourSeconds) {
  TVXRetryDelay delay;
  const int64_t start = 1'000'000'000;
  delay.Start(start);
  std::vector<int64_t> waits;
  int64_t now = start;
  for (int attempt = 0; attempt < 8; ++attempt) {
    int64_t waited = 0;
    while (!delay.Due(now)) {
      now += 50;
      waited += 50;
    }
    waits.push_back(waited);
    delay.Failed(now);
  }
  EXPECT_EQ(waits, (std::vector<int64_t>{250, 500, 1000, 2000, 4000, 4000, 4000, 4000}));
}

}  // namespace
}  // namespace elx::test
