// The control commands of the simulated network: inspection, fault injection, and the answers
// to commands that are wrong.
#include <gtest/gtest.h>

#include "tests/sim/SimTestUtil.h"

namespace elx::sim::test {
namespace {

// Runs the network's text control commands against the default scenario, which has a detector at
// 3, a pump at 4 and an autosampler at 5. SetUp builds a fresh network for each test. Every
// command answers with a string: "OK", a listing or a value, or a line that begins with "ERR" and
// gives the reason. The fault commands (silence, drop, corrupt, latency) show up in what list
// reports. mark and inject make devices send the start event, command 78, once Run lets the
// network deliver it.
class Control : public TSimFixture {
 protected:
  void SetUp() override { Build(DefaultScenario()); }
};

// list shows each fault in a fixed form: the drop probability with three decimals (0.25 as 0.250),
// the corrupt count, the latency in ms, and "silenced" for device 5. Devices whose latency was not
// set keep 5.
TEST_F(Control, ListShowsDevicesAndTheirFaults) {
  Net->Control("silence 5");
  Net->Control("drop 4 0.25");
  Net->Control("corrupt 4 3");
  Net->Control("latency 4 12");
  EXPECT_EQ(Net->Control("list"),
            "3 detector \"KDU 120 UV detector\" streaming latency=5\n"
            "4 pump \"KPU 7120 gradient pump\" drop=0.250 corrupt=3 latency=12\n"
            "5 autosampler \"KSU 20 autosampler\" silenced latency=5");
}

// Each line is matched as a substring, so other properties and their order do not matter. Lines
// without a trailing value, such as START, are checked too.
TEST_F(Control, PropsListsEveryPropertyWithItsValue) {
  const std::string props = Net->Control("props 4");
  EXPECT_NE(props.find("FLOW u2/.3 in/out 1.000"), std::string::npos) << props;
  EXPECT_NE(props.find("PRESS u2 out 0"), std::string::npos) << props;
  EXPECT_NE(props.find("START e in"), std::string::npos) << props;
  EXPECT_NE(props.find("PRGBYTES prgbyteskpu1.3 in"), std::string::npos) << props;
}

// Run(0) delivers what is due at the present moment. After mark 4 and a bare inject, the pump and
// the detector each send one start event and the autosampler none. inject 5 brings the detector's
// count to 2, and inject 4 brings only the pump's count to 2.
TEST_F(Control, MarkAndInject) {
  EXPECT_EQ(Net->Control("mark 4"), "OK");
  EXPECT_EQ(Net->Control("inject"), "OK");
  Run(0);
  EXPECT_EQ(Sink.Received(78, 4).size(), 1u);
  EXPECT_EQ(Sink.Received(78, 3).size(), 1u) << "every detector gets the start event";
  EXPECT_EQ(Sink.Received(78, 5).size(), 0u);
  EXPECT_EQ(Net->Control("inject 5"), "OK");  // the autosampler injects at once
  Run(0);
  EXPECT_EQ(Sink.Received(78, 3).size(), 2u);
  EXPECT_EQ(Net->Control("inject 4"), "OK");  // a pump only marks
  Run(0);
  EXPECT_EQ(Sink.Received(78, 4).size(), 2u);
}

// "#n" names a device by its position instead of its bus address. Here it yields the FLOW value
// 1.000, the same value get 4 FLOW reports for the pump. time answers kStart because no Run has
// moved the clock.
TEST_F(Control, DevicesByPosition) {
  EXPECT_EQ(Net->Control("get #1 FLOW"), "1.000");
  EXPECT_EQ(Net->Control("time"), std::to_string(kStart));
}

// Each row holds only the start of the expected answer, compared as a prefix, so text after it may
// change. The rows cover empty and blank input, wrong argument counts, bad addresses (not a
// number, no device there, position out of range), out of range or unparsable numbers including
// nan, and properties used against their kind. Stream commands are refused for devices that do not
// stream.
TEST_F(Control, WrongCommandsAreAnsweredWithErr) {
  struct TRow {
    const char* Command;
    const char* Answer;  // the start of the answer
  };
  const TRow rows[] = {
      {"", "ERR empty command"},
      {"   ", "ERR empty command"},
      {"bogus 3", "ERR unknown command bogus"},
      {"list 3", "ERR usage: list"},
      {"silence", "ERR usage: silence <dev>"},
      {"silence 3 4", "ERR usage: silence <dev>"},
      {"silence x", "ERR not an address: x"},
      {"silence 99", "ERR no device at address 99"},
      {"silence #7", "ERR no device #7"},
      {"silence #x", "ERR no device #x"},
      {"drop 3", "ERR usage: drop"},
      {"drop 3 2", "ERR the probability must be from 0 to 1"},
      {"drop 3 abc", "ERR the probability must be from 0 to 1"},
      {"corrupt 3 -1", "ERR the count must be"},
      {"corrupt 3 many", "ERR the count must be"},
      {"latency 3 -5", "ERR latency must be"},
      {"latency 70000", "ERR latency must be"},
      {"latency fast", "ERR latency must be"},
      {"get 4", "ERR usage: get"},
      {"get 4 NOPE", "ERR device 4 has no property NOPE"},
      {"get 4 START", "ERR START is a command"},
      {"set 4 NOPE 1", "ERR device 4 has no property NOPE"},
      {"set 4 PRESS 1", "ERR PRESS is not an input object"},
      {"set 4 FLOW", "ERR FLOW needs a value"},
      {"set 4 FLOW 1..5", "ERR not a number: 1..5"},
      {"set 4 FLOW nan", "ERR not a number: nan"},
      {"set 4 START 1", "ERR START is a command and takes no value"},
      {"set 4 PRGBYTES 1", "ERR PRGBYTES cannot be set from here"},
      {"status 4 STATUS", "ERR usage: status"},
      {"status 4 STATUS x", "ERR not a number: x"},
      {"status 4 START 1", "ERR START has no value"},
      {"stop-stream 4", "ERR device 4 does not stream data"},
      {"start-stream 5", "ERR device 5 does not stream data"},
      {"inject 3 4", "ERR usage: inject"},
      {"mark", "ERR usage: mark"},
  };
  for (const auto& row : rows) {
    // SCOPED_TRACE adds the failing command to each expectation's message.
    SCOPED_TRACE(row.Command);
    const std::string a = Net->Control(row.Command);
    // substr cuts the answer to the length of the expected prefix. An answer shorter than the
    // prefix is compared whole and so fails.
    EXPECT_EQ(a.substr(0, std::string(row.Answer).size()), row.Answer) << a;
  }
  // Nothing of that changed the network.
  EXPECT_EQ(Net->Control("list"),
            "3 detector \"KDU 120 UV detector\" streaming latency=5\n"
            "4 pump \"KPU 7120 gradient pump\" latency=5\n"
            "5 autosampler \"KSU 20 autosampler\" latency=5");
  EXPECT_EQ(Net->Control("get 4 FLOW"), "1.000");
}

// find matches substrings, so a name that appears only inside a longer word of the help text would
// pass as well.
TEST_F(Control, HelpNamesEveryCommand) {
  const std::string help = Net->Control("help");
  for (const char* c : {"list", "props", "get", "set", "status", "silence", "wake", "drop", "corrupt", "latency",
                        "stop-stream", "start-stream", "inject", "mark", "time"})
    EXPECT_NE(help.find(c), std::string::npos) << c;
}

}  // namespace
}  // namespace elx::sim::test
