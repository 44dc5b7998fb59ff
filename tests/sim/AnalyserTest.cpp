// The analyser's devices: their properties, temperatures that approach their set points, the
// interface unit's watchdog and the autosampler's prepare, inject and calibrate cycle.
#include <gtest/gtest.h>

#include "tests/sim/SimTestUtil.h"

namespace elx::sim::test {
namespace {

// Tests the simulated analyser built from analyser.json: SetUp loads the scenario, fails fatally
// with the loader's error, and builds the device network. The helpers drive devices the way the
// test sends bus requests: a command sends a property id followed by 0, and a set sends the id,
// the raw value and 0. Raw reads a property's raw integer back. Run advances simulated time in
// milliseconds, which lets the tests check temperature ramps, the watchdog deadline to the
// millisecond, and the autosampler's busy and done status words. Net->Control changes device state
// directly, for example forcing an error status.
class Analyser : public TSimFixture {
 protected:
  void SetUp() override {
    const auto r = LoadScenarioFile(std::string(ELX_SIM_SCENARIOS) + "/analyser.json");
    ASSERT_TRUE(r.Ok) << r.Error;
    Build(r.Scenario);
  }
  void Command(int addr, const char* name) { Request(addr, TRequest().Words({IdOf(addr, name), 0})); }
  void Set(int addr, const char* name, int16_t raw) {
    // The cast to uint16_t keeps the bit pattern of negative raw values.
    Request(addr, TRequest().Words({IdOf(addr, name), static_cast<uint16_t>(raw), 0}));
  }
  int Raw(int addr, const char* name) {
    const TSimProperty* p = Net->Device(addr)->Prop(name);
    // The device's Read runs before the raw value is taken from the property found above.
    Net->Device(addr)->Read(name);
    return static_cast<int>(p->Raw());
  }
};

TEST_F(Analyser, DevicesAtTheirAddressesWithTheirProperties) {
  struct TRow {
    int Addr;
    const char* Pattern;
    std::vector<const char*> Inputs, Outputs;
  };
  // A name can be both input and output, such as WDG at address 3 and FLOW at address 4.
  const TRow rows[] = {
      {3, "AAA_IKB", {"ON", "OFF", "WDG"}, {"STATUS", "WDG"}},
      {4, "KPU", {"FLOW", "PRESS_L", "PRESS_H", "AUXVALV", "STOP", "START", "ERRCLR"}, {"STATUS", "FLOW", "PRESS", "PRESS_L", "PRESS_H", "AUXVALV"}},
      {5, "KPU", {"FLOW", "PRESS_L", "PRESS_H", "GRADDIR", "GRAD_B", "STOP", "START", "ERRCLR"}, {"STATUS", "FLOW", "PRESS", "GRADDIR", "GRAD_B"}},
      {6, "DET", {"ERRCLR", "ZERO", "ON", "OFF", "TEMP_OFF", "TEMP1RQ"}, {"TEMP1", "TEMP_ST", "CHA", "CHB", "STATUS"}},
      {7, "ASQ", {"OFF", "TEMP_OFF", "TEMP1", "TEMP1RQ", "CALLPS", "ERRCLR", "SAMPNUM", "INJECT", "PREPSAMP"},
       {"STATUS", "TEMP1", "TEMP1RQ", "SAMPNUM", "TEMP_ST"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Addr);
    TSimDevice* d = Net->Device(row.Addr);
    // A missing device is recorded, and its checks are skipped so Prop is never called through a
    // null pointer.
    if (!d) {
      ADD_FAILURE() << "no device";
      continue;
    }
    EXPECT_NE(d->Ident().find(row.Pattern), std::string::npos);
    for (const char* n : row.Inputs) {
      const TSimProperty* p = d->Prop(n);
      EXPECT_TRUE(p && p->Input()) << n;
    }
    for (const char* n : row.Outputs) {
      const TSimProperty* p = d->Prop(n);
      EXPECT_TRUE(p && p->Output()) << n;
    }
  }
  // Status words are signed, temperatures in tenths of a degree.
  EXPECT_EQ(Net->Device(7)->Prop("STATUS")->Type(), "s2");
  EXPECT_EQ(Net->Device(6)->Prop("TEMP1")->Type(), "s2/.1");
}

TEST_F(Analyser, ColumnTemperatureApproachesItsSetPoint) {
  // The column starts at 220, that is 22.0 degrees, with TEMP_ST 0.
  EXPECT_EQ(Raw(7, "TEMP1"), 220);
  EXPECT_EQ(Raw(7, "TEMP_ST"), 0);
  Set(7, "TEMP1", 500);  // 50.0 degrees, at 5 degrees per minute
  EXPECT_EQ(Raw(7, "TEMP1RQ"), 500);
  Run(60000);
  // One minute at 5 degrees per minute adds 50 tenths, 220 to 270, with TEMP_ST 1 while it
  // approaches.
  EXPECT_EQ(Raw(7, "TEMP1"), 270);
  EXPECT_EQ(Raw(7, "TEMP_ST"), 1);
  EXPECT_EQ(ReadS2(7, IdOf(7, "TEMP1")), 270);
  Run(5 * 60000);
  // Five more minutes would pass 500, but the ramp stops at the set point and TEMP_ST becomes 2.
  EXPECT_EQ(Raw(7, "TEMP1"), 500);
  EXPECT_EQ(Raw(7, "TEMP_ST"), 2);
  Run(60000);
  EXPECT_EQ(Raw(7, "TEMP1"), 500) << "stays at the set point";
  // A lower set point: it cools at the same rate.
  Set(7, "TEMP1RQ", 450);
  Run(30000);
  // Thirty seconds of cooling at 5 degrees per minute take off 25 tenths: 500 to 475.
  EXPECT_EQ(Raw(7, "TEMP1"), 475);
  Command(7, "TEMP_OFF");
  EXPECT_EQ(Raw(7, "TEMP_ST"), 0);
  Run(60 * 60000);
  // With the temperature control off, an hour brings the column back to its starting 220.
  EXPECT_EQ(Raw(7, "TEMP1"), 220);
}

TEST_F(Analyser, ReactorHeatsToTEMP1RQ) {
  Set(6, "TEMP1RQ", 1300);
  Run(60000);
  EXPECT_EQ(Raw(6, "TEMP1"), 340);
  Run(9 * 60000);
  // Ten minutes in all bring the reactor to its set point of 130.0 degrees.
  EXPECT_EQ(Raw(6, "TEMP1"), 1300);
  EXPECT_EQ(Raw(6, "TEMP_ST"), 2);
  // The control command forces TEMP_ST to -1; ERRCLR then restores 2, because the temperature is
  // still at the set point.
  EXPECT_EQ(Net->Control("status 6 TEMP_ST -1"), "OK");
  EXPECT_EQ(Raw(6, "TEMP_ST"), -1);
  Command(6, "ERRCLR");
  EXPECT_EQ(Raw(6, "TEMP_ST"), 2);
}

TEST_F(Analyser, InterfaceUnitSwitchesOnAndOff) {
  EXPECT_EQ(Raw(3, "STATUS"), 0);
  Command(3, "ON");
  EXPECT_EQ(Raw(3, "STATUS"), 1);
  Command(3, "OFF");
  EXPECT_EQ(Raw(3, "STATUS"), 0);
}

TEST_F(Analyser, WatchdogExpiresWithoutWrites) {
  TSimScenario s = Net->Scenario();
  s.Devices[0].Watchdog = 5000;
  // A 5000 ms watchdog is set on the scenario's first device and the network is rebuilt.
  Build(s);
  Command(3, "ON");
  for (int i = 0; i < 20; ++i) {
    // Writing WDG every second for 20 s keeps the unit on.
    Set(3, "WDG", 1);
    Run(1000);
  }
  EXPECT_EQ(Raw(3, "STATUS"), 1);
  Run(4000);
  // The last write came 1000 ms plus 4000 ms ago, exactly 5000 ms, which is still in time.
  EXPECT_EQ(Raw(3, "STATUS"), 1) << "5 s after the last write is still in time";
  Run(1);
  // One more millisecond passes the deadline and STATUS turns to -1.
  EXPECT_EQ(Raw(3, "STATUS"), -1);
  Command(3, "ON");
  EXPECT_EQ(Raw(3, "STATUS"), 1);
}

TEST_F(Analyser, AutosamplerPreparesInjectsAndCalibrates) {
  Command(6, "ON");
  Command(7, "INJECT");
  // INJECT before any preparation is refused with a log message.
  EXPECT_TRUE(Logged("no sample in the loop"));
  Set(7, "PREPSAMP", 12);
  EXPECT_EQ(Raw(7, "STATUS"), 2);
  Run(5000);
  // PREPSAMP shows busy (2) until, after 5 s, STATUS is 129 and SAMPNUM holds the prepared sample.
  EXPECT_EQ(Raw(7, "STATUS"), 129);
  EXPECT_EQ(Raw(7, "SAMPNUM"), 12);
  // The time is taken before INJECT, so the mark is expected exactly 1000 ms later, when STATUS
  // returns to 0.
  const int64_t injected = Net->Now();
  Command(7, "INJECT");
  EXPECT_EQ(Raw(7, "STATUS"), 2);
  Run(1000);
  EXPECT_EQ(Raw(7, "STATUS"), 0);
  const auto marks = Sink.Received(78, 6);
  // Exactly one item is expected to arrive, stamped at that time.
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].At, injected + 1000);
  // The first amino acid peak on channel A, 30 s after the start event.
  Run(30000);
  EXPECT_NEAR(*Net->Device(6)->Read("CHA"), 0.43, 0.002);
  EXPECT_NEAR(*Net->Device(6)->Read("CHB"), 0.09, 0.002);

  Command(7, "CALLPS");
  // Calibration also reports busy for 5 s and then 0.
  EXPECT_EQ(Raw(7, "STATUS"), 2);
  Run(5000);
  EXPECT_EQ(Raw(7, "STATUS"), 0);
  EXPECT_EQ(Net->Control("status 7 STATUS -766"), "OK");  // 0xFD02: a sequencer error
  Set(7, "PREPSAMP", 3);
  // While the error status is set, PREPSAMP leaves STATUS unchanged until ERRCLR clears it.
  EXPECT_EQ(Raw(7, "STATUS"), -766);
  Command(7, "ERRCLR");
  EXPECT_EQ(Raw(7, "STATUS"), 0);
}

TEST_F(Analyser, DetectorChannelsAreZeroWhileOff) {
  EXPECT_EQ(Raw(6, "STATUS"), 0);
  // Channel A reads exactly 0 while the detector is off.
  EXPECT_EQ(*Net->Device(6)->Read("CHA"), 0.0);
  Command(6, "ON");
  EXPECT_EQ(Raw(6, "STATUS"), 1);
  EXPECT_NEAR(*Net->Device(6)->Read("CHA"), 0.01, 0.002);
  Command(6, "ZERO");
  // ZERO brings the about 0.01 baseline back to about 0.
  EXPECT_NEAR(*Net->Device(6)->Read("CHA"), 0.0, 0.002);
}

}  // namespace
}  // namespace elx::sim::test
