// The pump: pressure that follows the flow, limits that stop it with an error status.
#include <gtest/gtest.h>

#include "tests/sim/SimTestUtil.h"

namespace elx::sim::test {
namespace {

// Default pump: 1 ml/min, 100 pressure units per ml/min, 20 units per second.
class Pump : public TSimFixture {
 protected:
  // A pump at address 4 with a flow of 1 ml/min, so the pressure aims at 100.
  void SetUp() override {
    Build(R"({"devices":[{"addr":4,"id":"KPU 7120","flow":1.0}]})");
  }
  // Sends a command object with no value word: just its identifier and the closing 0.
  void Command(const char* name) {
    Request(4, TRequest().Words({IdOf(4, name), 0}));
  }
  // Writes a raw word. FLOW is at three decimals, so 1500 is 1.5 ml/min.
  void Set(const char* name, uint16_t raw) { Request(4, TRequest().Words({IdOf(4, name), raw, 0})); }
  double Press() { return *Net->Device(4)->Read("PRESS"); }
  double Status() { return *Net->Device(4)->Read("STATUS"); }
};

// Pressure moves 20 per second towards 100 per ml/min of flow: 20 after 1 s, 100 at 5 s and no
// further. At 1.5 ml/min it climbs from 100 to 120 in 1 s. After STOP it falls 20 per second, to
// 80 after 2 s.
TEST_F(Pump, PressureFollowsTheFlow) {
  EXPECT_EQ(Status(), 0);
  Command("START");
  // START takes effect before any Run.
  EXPECT_EQ(Status(), 1);
  Run(1000);
  EXPECT_EQ(Press(), 20);
  Run(4000);
  EXPECT_EQ(Press(), 100);
  Run(10000);
  EXPECT_EQ(Press(), 100);
  EXPECT_EQ(ReadU2(4, IdOf(4, "PRESS")), 100);
  Set("FLOW", 1500);  // 1.5 ml/min: towards 150
  Run(1000);
  EXPECT_EQ(Press(), 120);
  Command("STOP");
  EXPECT_EQ(Status(), 0);
  Run(2000);
  EXPECT_EQ(Press(), 80);
  Run(60000);
  EXPECT_EQ(Press(), 0);
}

TEST_F(Pump, HighLimitStopsThePumpUntilTheErrorIsCleared) {
  Set("PRESS_H", 50);
  Command("START");
  // At 20 per second the pressure reaches the limit of 50 after 2500 ms. The pump is still running
  // at 2499 and has stopped with -1 by 2501.
  Run(2499);
  EXPECT_EQ(Status(), 1);
  Run(2);
  EXPECT_EQ(Status(), -1);
  Run(999);
  EXPECT_EQ(Press(), 30) << "falls from the limit after the stop";
  Command("START");
  EXPECT_EQ(Status(), -1) << "no start before ERRCLR";
  EXPECT_TRUE(Logged("START ignored"));
  Command("ERRCLR");
  EXPECT_EQ(Status(), 0);
  Set("PRESS_H", 400);
  Command("START");
  EXPECT_EQ(Status(), 1);
}

TEST_F(Pump, LowLimitActsOnceThePressureHasSettled) {
  // The low limit of 150 lies above the settled 100. The error -2 comes only once the pressure
  // settles at 5000 ms, not while it is still rising.
  Set("PRESS_L", 150);
  Command("START");
  Run(4999);
  EXPECT_EQ(Status(), 1);
  Run(1);
  EXPECT_EQ(Status(), -2);
}

TEST_F(Pump, LoweringTheHighLimitBelowThePressureStopsIt) {
  Command("START");
  Run(10000);
  // Lowering the limit below the current 100 stops the pump at once, without a Run.
  Set("PRESS_H", 90);
  EXPECT_EQ(Status(), -1);
}

TEST_F(Pump, ForcedErrorStatusStopsThePump) {
  Command("START");
  Run(10000);
  EXPECT_EQ(Net->Control("status 4 STATUS -2"), "OK");
  EXPECT_EQ(ReadS2(4, IdOf(4, "STATUS")), -2);
  Run(5000);
  EXPECT_LT(Press(), 100);
  Command("ERRCLR");
  EXPECT_EQ(Status(), 0);
}

TEST_F(Pump, SetPointsAreWrittenAndReadInUserUnits) {
  EXPECT_EQ(Net->Control("set 4 FLOW 0.25"), "OK");
  EXPECT_EQ(Net->Control("get 4 FLOW"), "0.250");
  // A control "set" with no value fires the command START. At 0.25 ml/min the pressure settles at
  // 25.
  EXPECT_EQ(Net->Control("set 4 START"), "OK");
  Run(60000);
  EXPECT_EQ(Net->Control("get 4 PRESS"), "25");
  EXPECT_EQ(Net->Device(4)->Prop("START")->Writes(), 1u);
}

}  // namespace
}  // namespace elx::sim::test
