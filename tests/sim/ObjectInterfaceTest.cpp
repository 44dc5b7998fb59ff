// The object interface of the simulated devices, driven as the workstation drives it: lists,
// descriptions, reads and writes, scaled types, program transfers and malformed requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/sim/SimTestUtil.h"

namespace elx::sim::test {
namespace {

// Fixture for the object requests. Each test starts from the default scenario and reaches devices
// through the helpers below, which also check the reply layout as they go.
class ObjectInterface : public TSimFixture {
 protected:
  void SetUp() override {
    TSimScenario s = DefaultScenario();
    // The first default device, at address 3 in the default scenario file, is built with streaming
    // off.
    s.Devices[0].Stream = false;
    Build(s);
  }

  // Sends one list request and returns the identifiers from its single reply. First and count pick
  // the slice of the list, and 64 is the count used when none is given.
  std::vector<uint16_t> List(int addr, uint16_t request, uint16_t first = 0, uint16_t count = 64) {
    // Only deliveries logged after this mark are counted, so earlier traffic cannot be taken for
    // the reply.
    const std::size_t since = Sink.Log.size();
    Request(addr, TRequest().Words({request, first, count}));
    Run(50);
    const auto r = Replies(addr, since);
    std::vector<uint16_t> ids;
    if (r.size() != 1) {
      ADD_FAILURE() << "expected one list reply, got " << r.size();
      return ids;
    }
    // Byte 3 carries the reply type, which must be the request word plus one (16 gives 17), with
    // byte 4 as its zero high byte.
    EXPECT_EQ(r[0][3], request + 1);
    EXPECT_EQ(r[0][4], 0);
    // Identifiers follow from byte 5 as two-byte words. The bound at + 2 <= size drops a trailing
    // odd byte instead of reading past the end.
    for (std::size_t at = 5; at + 2 <= r[0].size(); at += 2) ids.push_back(Word(r[0], at));
    return ids;
  }
  // Asks for the description of one identifier and parses the single reply. With no reply or
  // several, it records a failure and returns an empty description.
  TDescription Describe(int addr, uint16_t request, uint16_t id) {
    const std::size_t since = Sink.Log.size();
    Request(addr, TRequest().Words({request, id, 0}));
    Run(50);
    const auto r = Replies(addr, since);
    if (r.size() != 1) {
      ADD_FAILURE() << "expected one description, got " << r.size();
      return {};
    }
    EXPECT_EQ(r[0][3], request + 1);
    return ReadDescription(r[0]);
  }
  // name -> (id, descriptor) as the workstation learns them.
  std::map<std::string, std::pair<uint16_t, std::string>> Learn(int addr, bool inputs) {
    std::map<std::string, std::pair<uint16_t, std::string>> m;
    // Request 16 lists the inputs and 12 describes one; 18 and 14 do the same for the outputs, as
    // the tests below use them.
    for (uint16_t id : List(addr, inputs ? 16 : 18)) {
      const auto d = Describe(addr, inputs ? 12 : 14, id);
      EXPECT_EQ(d.Id, id);
      EXPECT_FALSE(d.Name.empty());
      // A name seen twice fails here, because emplace keeps the first entry and returns false for
      // the second.
      EXPECT_TRUE(m.emplace(d.Name, std::make_pair(id, d.Type)).second) << "name given twice: " << d.Name;
    }
    return m;
  }
};

// Checks each expected object against both learned maps: whether it is an input, an output or
// both, its type text, and that an object in both lists has one identifier.
TEST_F(ObjectInterface, PumpDescribesItsInputsAndOutputs) {
  const auto in = Learn(4, true), out = Learn(4, false);
  struct TRow {
    const char* Name;
    const char* Type;
    bool In, Out;
  };
  const TRow rows[] = {
      {"FLOW", "u2/.3", true, true},      {"PRESS", "u2", false, true},  {"PRESS_L", "u2", true, true},
      {"PRESS_H", "u2", true, true},      {"START", "e", true, false},   {"STOP", "e", true, false},
      {"STATUS", "s2", false, true},      {"ERRCLR", "e", true, false},  {"PRGBYTES", "prgbyteskpu1.3", true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(in.count(row.Name), row.In ? 1u : 0u);
    EXPECT_EQ(out.count(row.Name), row.Out ? 1u : 0u);
    // The type is looked up in the input map when the row is an input, and in the output map
    // otherwise.
    const auto& seen = row.In ? in : out;
    if (seen.count(row.Name)) {
      EXPECT_EQ(seen.at(row.Name).second, row.Type);
    }
    // Identifiers are compared only when both maps hold the name, so a missing entry fails once
    // above instead of throwing from at().
    if (row.In && row.Out && in.count(row.Name) && out.count(row.Name)) {
      EXPECT_EQ(in.at(row.Name).first, out.at(row.Name).first) << "one object, one identifier";
    }
  }
}

// Start 2 with count 3 must return all[2..5). A start of 200, past the end of the list, and a
// count of 0 both give an empty list rather than no reply.
TEST_F(ObjectInterface, ListsFromAnIndexWithACount) {
  const auto all = List(4, 16);
  ASSERT_GE(all.size(), 6u);
  EXPECT_EQ(List(4, 16, 2, 3), std::vector<uint16_t>(all.begin() + 2, all.begin() + 5));
  EXPECT_TRUE(List(4, 16, 200, 64).empty());
  EXPECT_TRUE(List(4, 16, 0, 0).empty());
}

// A description request for an unknown identifier is still answered, echoing the identifier with
// an empty name and an empty type.
TEST_F(ObjectInterface, UnknownObjectIsDescribedWithoutName) {
  const auto d = Describe(4, 12, 999);
  EXPECT_EQ(d.Id, 999);
  EXPECT_EQ(d.Name, "");
  EXPECT_EQ(d.Type, "");
  // An output-only object is unknown as an input.
  EXPECT_EQ(Describe(4, 12, IdOf(4, "PRESS")).Name, "");
  // Asked with 14, the output description, the same identifier is named.
  EXPECT_EQ(Describe(4, 14, IdOf(4, "PRESS")).Name, "PRESS");
}

// A faulty device ("described": false) lists the object but never answers its description; reads
// of the object are counted.
TEST_F(ObjectInterface, AnUndescribedObjectIsListedButNotDescribed) {
  // A generic device whose GAIN property carries "described": false.
  Build(R"({"devices":[{"id":"GEN","addr":6,"model":"generic","properties":[
    {"name":"GAIN","id":50,"type":"u2/.1","value":12.3,"described":false}]}]})");
  const auto ids = List(6, 16);
  EXPECT_NE(std::find(ids.begin(), ids.end(), 50), ids.end());
  const std::size_t since = Sink.Log.size();
  Request(6, TRequest().Words({12, 50, 0}));
  Run(50);
  // The device sends no reply at all, not an empty description, so the failure shows only in the
  // log.
  EXPECT_TRUE(Replies(6, since).empty());
  EXPECT_TRUE(Logged("description of GAIN not answered"));
  EXPECT_EQ(Describe(6, 12, IdOf(6, "VALUE")).Name, "VALUE");  // the others are described
  // The read counter is still zero here, so the list and description requests above do not count
  // as reads.
  TSimProperty& gain = *Net->Device(6)->Prop("GAIN");
  EXPECT_EQ(gain.Reads(), 0u);
  // 12.3 at one decimal ("u2/.1") is read as the raw word 123.
  EXPECT_EQ(ReadU2(6, 50), 123);
  EXPECT_EQ(gain.Reads(), 1u);
  EXPECT_TRUE(gain.LastRead().has_value());
}

// FLOW is "u2/.3", so the wire word is the value times 1000. Raw 2500 is 2.5, the control text
// shows three decimals, and 0.75 set through control reads back as 750.
TEST_F(ObjectInterface, WriteThenReadScaledWord) {
  const uint16_t flow = IdOf(4, "FLOW");
  Request(4, TRequest().Words({flow, 2500, 0}));  // 2.5 ml/min at three decimals
  Run(50);
  EXPECT_EQ(Net->Device(4)->Read("FLOW"), 2.5);
  EXPECT_EQ(Net->Control("get 4 FLOW"), "2.500");
  EXPECT_EQ(ReadU2(4, flow), 2500);
  EXPECT_EQ(Net->Control("set 4 FLOW 0.75"), "OK");
  EXPECT_EQ(ReadU2(4, flow), 750);
}

TEST_F(ObjectInterface, WriteAndReadBackInOneRequest) {
  const uint16_t low = IdOf(4, "PRESS_L"), high = IdOf(4, "PRESS_H");
  const std::size_t since = Sink.Log.size();
  // Two writes as identifier-value pairs, then read request 20 naming both identifiers and ended
  // by 0. The writes are applied before the read, so it returns 12 and 345.
  Request(4, TRequest().Words({low, 12, high, 345, 20, low, high, 0}));
  Run(50);
  const auto r = Replies(4, since);
  ASSERT_EQ(r.size(), 1u);
  // Five header bytes, two identifier-value pairs of four bytes each, and the closing zero word.
  ASSERT_EQ(r[0].size(), 5u + 4 + 4 + 2);
  // 21 is the read reply type, which is read request 20 plus one.
  EXPECT_EQ(r[0][3], 21);
  EXPECT_EQ(Word(r[0], 5), low);
  EXPECT_EQ(Word(r[0], 7), 12);
  EXPECT_EQ(Word(r[0], 9), high);
  EXPECT_EQ(Word(r[0], 11), 345);
  EXPECT_EQ(Word(r[0], 13), 0);
}

TEST_F(ObjectInterface, ReadSkipsWhatHasNoValueToTell) {
  const std::size_t since = Sink.Log.size();
  const uint16_t status = IdOf(4, "STATUS");
  // PRGBYTES, the unknown 999 and the command START have no value to read, so only STATUS is
  // answered: 5 header bytes, one 4-byte pair and the closing zero.
  Request(4, TRequest().Words({20, IdOf(4, "PRGBYTES"), 999, IdOf(4, "START"), status, 0}));
  Run(50);
  const auto r = Replies(4, since);
  ASSERT_EQ(r.size(), 1u);
  ASSERT_EQ(r[0].size(), 5u + 4 + 2);
  EXPECT_EQ(Word(r[0], 5), status);
}

TEST_F(ObjectInterface, SignedStatusWord) {
  EXPECT_EQ(Net->Control("status 4 STATUS -2"), "OK");
  const auto b = ReadRaw(4, IdOf(4, "STATUS"), 2);
  ASSERT_TRUE(b);
  // -2 as a signed two-byte word goes out low byte first in two's complement.
  EXPECT_EQ(*b, (std::vector<uint8_t>{0xFE, 0xFF}));
}

// PRESS is output only, so a write to it changes nothing and is logged as ignored.
TEST_F(ObjectInterface, WriteToAnOutputIsIgnored) {
  Request(4, TRequest().Words({IdOf(4, "PRESS"), 77, 0}));
  Run(50);
  EXPECT_EQ(Net->Device(4)->Read("PRESS"), 0);
  EXPECT_TRUE(Logged("PRESS ignored"));
}

TEST_F(ObjectInterface, ScenarioPropertiesOfEveryType) {
  // A generic device whose properties cover a signed four-byte word with a factor, a signed word
  // with two decimals, a four-byte float, a model property given only by name, and a command.
  Build(R"({"devices":[{"addr":8,"id":"generic box","properties":[
      {"name":"GAIN","id":40,"type":"s4/*5","value":2},
      {"name":"OFFS","id":41,"type":"s2/.2","input":true,"output":true,"value":-1.5},
      {"name":"RAW","id":42,"type":"f4","output":true,"input":false,"value":0.125},
      {"name":"VALUE","type":"u2/.1"},
      {"name":"GO","id":43,"type":"e","output":false}]}]})");
  // -1.5 at two decimals is the raw word -150.
  EXPECT_EQ(ReadS2(8, 41), -150);
  EXPECT_EQ(Net->Control("get 8 OFFS"), "-1.50");
  EXPECT_EQ(ReadF4(8, 42), 0.125f);
  const auto gain = ReadRaw(8, 40, 4);
  ASSERT_TRUE(gain);
  EXPECT_EQ(*gain, (std::vector<uint8_t>{10, 0, 0, 0}));
  EXPECT_EQ(Net->Control("get 8 GAIN"), "2.00");

  // Writes GAIN as raw -35 (shown as -7.00) and VALUE as 123 (12.3) through its model identifier
  // 32. The command GO takes no value word, so 41 follows straight after 43. OFFS gets raw -7
  // (-0.07), then the closing 0.
  Request(8, TRequest().W(40).S4(-35).Words({32, 123, 43, 41}).W(static_cast<uint16_t>(-7)).W(0));
  Run(50);
  EXPECT_EQ(Net->Control("get 8 GAIN"), "-7.00");
  EXPECT_EQ(Net->Control("get 8 VALUE"), "12.3");
  EXPECT_EQ(Net->Control("get 8 OFFS"), "-0.07");
  // GO counts one write even though the command carried no value.
  EXPECT_EQ(Net->Device(8)->Prop("GO")->Writes(), 1u);
  // VALUE was given no id in the scenario, so it keeps the model's identifier 32 and its "u2/.1"
  // type.
  EXPECT_EQ(Describe(8, 12, 32).Type, "u2/.1");
}

// On a generic device without scenario properties, VALUE reads as a four-byte float, and the
// command RESET sets it back to 0.
TEST_F(ObjectInterface, FloatValueRoundTrip) {
  Build(R"({"devices":[{"addr":8,"id":"generic box"}]})");
  const uint16_t value = IdOf(8, "VALUE");
  Request(8, TRequest().W(value).F(-3.25f).W(0));
  Run(50);
  EXPECT_EQ(ReadF4(8, value), -3.25f);
  EXPECT_EQ(Net->Control("get 8 VALUE"), "-3.25");
  Request(8, TRequest().W(IdOf(8, "RESET")).W(0));
  Run(50);
  EXPECT_EQ(ReadF4(8, value), 0.0f);
}

TEST_F(ObjectInterface, ProgramLinesWrittenAndReadBack) {
  const uint16_t prg = IdOf(4, "PRGBYTES");
  // A FLOW line (12 bytes) at offset 0 and an END line (4 bytes) at offset 12, as a download
  // sends them: identifier, length | 0x8000, offset, the bytes, 0.
  TRequest first;
  // The length word carries 0x8000, which marks a program transfer rather than a plain write.
  // Offsets 0 and 12 place the two lines one after the other in memory.
  first.Words({prg, 12 | 0x8000, 0}).Bytes({0x0C, 0x01, 0x96, 0x00, 0xEE, 0x02, 0, 0, 0, 0, 0, 0}).W(0);
  TRequest second;
  second.Words({prg, 4 | 0x8000, 12}).Bytes({0x04, 0x04, 0x2C, 0x01}).W(0);
  Request(4, first);
  Request(4, second);
  Run(50);
  EXPECT_EQ(Net->Control("get 4 PRGBYTES"), "0C019600EE0200000000000004042C01");
  const TSimProperty* p = Net->Device(4)->Prop("PRGBYTES");
  // 12 + 4 bytes are stored, and each transfer counts as one write.
  EXPECT_EQ(p->MemoryUsed(), 16u);
  EXPECT_EQ(p->Writes(), 2u);
  EXPECT_TRUE(Replies(4).empty()) << "a transfer is not answered";
}

TEST_F(ObjectInterface, ProgramTransferBeyondTheMemoryIsIgnored) {
  // Program memory is 16 bytes. The transfer at offset 14 would need bytes 14 to 17, so it is
  // dropped whole with a "beyond" log. Offset 12 fills bytes 12 to 15 exactly.
  Build(R"({"devices":[{"addr":4,"id":"KPU pump","program_size":16}]})");
  const uint16_t prg = IdOf(4, "PRGBYTES");
  Request(4, TRequest().Words({prg, 4 | 0x8000, 14}).Bytes({1, 2, 3, 4}).W(0));
  Request(4, TRequest().Words({prg, 4 | 0x8000, 12}).Bytes({1, 2, 3, 4}).W(0));
  Run(50);
  EXPECT_TRUE(Logged("beyond"));
  // Only the last four bytes are set; the rest of the memory reads as zero.
  EXPECT_EQ(Net->Control("get 4 PRGBYTES"), "00000000000000000000000001020304");
}

// Malformed requests: ignored as a whole (nothing written, no reply), logged, and the device
// answers the next good request.
TEST_F(ObjectInterface, MalformedRequestsAreIgnored) {
  const uint16_t flow = IdOf(4, "FLOW"), prg = IdOf(4, "PRGBYTES");
  struct TRow {
    const char* Name;
    std::vector<uint8_t> Data;
  };
  // Builds the bytes of a well-formed request from words; the lambdas below then add or cut bytes
  // to damage it.
  auto req = [](std::initializer_list<uint16_t> w) { return TRequest().Words(w).Data(); };
  // Rows given as plain byte lists bypass TRequest, so the header itself can be empty, short or
  // wrong. "write to an unknown object" also holds a good FLOW write before the bad one.
  const TRow rows[] = {
      {"empty", {}},
      {"header cut short", {17, 0}},
      {"reply command 0", {0, 0, 0, 16, 0, 0, 0, 64, 0}},
      {"odd byte after a write", [&] { auto d = req({flow, 500}); d.push_back(7); return d; }()},
      {"describe without identifier", req({12})},
      {"list without count", req({16, 0})},
      {"read not ended", req({20, flow})},
      {"write to an unknown object", req({flow, 500, 999, 1, 0})},
      {"write value cut short", [&] { auto d = req({flow}); d.push_back(1); return d; }()},
      {"transfer without length flag", req({prg, 4, 0, 1, 2, 0})},
      {"transfer longer than the data", req({prg, 40 | 0x8000, 0, 1, 2, 0})},
      {"transfer without offset", req({prg, 4 | 0x8000})},
      {"reply type in a request", req({flow, 500, 21, 0})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // Clears the captured log lines so Logged("ignored") sees only this row's message.
    LogLines.clear();
    const std::size_t since = Sink.Log.size();
    Send(4, 16, row.Data, false, 0x0001);
    Run(50);
    EXPECT_TRUE(Replies(4, since).empty());
    EXPECT_TRUE(Logged("ignored"));
    // FLOW stays at its default 1.0 and no program bytes are stored. No part of a rejected request
    // takes effect, not even a good write before the bad part.
    EXPECT_EQ(Net->Device(4)->Read("FLOW"), 1.0);
    EXPECT_EQ(Net->Device(4)->Prop("PRGBYTES")->MemoryUsed(), 0u);
  }
  // The device still answers a good read afterwards; 1000 is 1.0 at three decimals.
  EXPECT_EQ(ReadU2(4, flow), 1000);
}

TEST_F(ObjectInterface, BytesAfterTheEndAreNotLookedAt) {
  const uint16_t flow = IdOf(4, "FLOW");
  // Nothing after the closing 0 word is parsed: not the 999, the 0xFFFF or the odd byte. The
  // request therefore counts as well formed, and the write of 500 sets FLOW to 0.5.
  Send(4, 16, TRequest().Words({flow, 500, 0, 999, 0xFFFF}).Bytes({1}).Data(), false, 0x0001);
  Run(50);
  EXPECT_EQ(Net->Device(4)->Read("FLOW"), 0.5);
}

TEST_F(ObjectInterface, RepliesGoOutOnTheNamedCommand) {
  const std::size_t since = Sink.Log.size();
  // TRequest(33) names command 33 as the one the replies go out on.
  Request(4, TRequest(33).Words({16, 0, 64}));
  Run(50);
  std::vector<TDelivery> got(Sink.Log.begin() + static_cast<std::ptrdiff_t>(since), Sink.Log.end());
  ASSERT_EQ(got.size(), 2u);  // the confirmation of the request and the list
  EXPECT_EQ(got[0].Kind, TDelivery::Receive);
  EXPECT_EQ(got[0].Msg.Info.Command, 33);
  // Byte 3 holds 17, the list reply type for request 16, delivered on command 33.
  EXPECT_EQ(got[0].Msg.Data[3], 17);
  EXPECT_EQ(got[1].Kind, TDelivery::Reply);
}

}  // namespace
}  // namespace elx::sim::test
