// Every operation of the driver handle in every message state, against the in-process driver.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "net/VXDriver.h"
#include "tests/net/FakeNetwork.h"
#include "tests/net/NetTestUtil.h"

namespace elx::test {
namespace {

// A handle with a query reply (data {9}, tail {1, 2, 3}) and a device message (data {4, 5})
// queued, brought into the given message state: 1 by starting a message, 2 by opening the reply.
void Prepare(TNetBench& bench, TVXDriver& driver, int state) {
  driver.FilterAdd(9, 50);
  bench.Network.Devices[5] = {TFakeNetwork::TAnswer::Reply, 10, {1, 2, 3}};
  driver.QuerySend(5, 16, 0, std::vector<uint8_t>{9});
  bench.Network.SendAt(bench.Now + 15, 9, 2, 50, {4, 5});
  // Twenty virtual ms cover both the 10 ms reply delay and the device message at +15, so both are
  // queued before the state is entered.
  bench.Advance(20);
  if (state == mstSending) driver.MessageCreate(6, 17, 0);
  if (state == mstReceiving) driver.MessageOpen();
}

struct TOutcome {
  int Code;          // 0: no failure
  const char* Text;  // the failure's text after "TVXDriver <code> "
  int After;         // message state afterwards
};
// Ok expects no failure and the given state afterwards.
constexpr TOutcome Ok(int after) { return {0, "", after}; }
// Wrong expects code 6 with the given text, and the message state reset to mstNone.
constexpr TOutcome Wrong(const char* text) { return {6, text, mstNone}; }

struct TStateRow {
  const char* Name;
  std::function<void(TVXDriver&)> Op;
  // Indexed by the state that Prepare entered: 0 none, 1 sending, 2 receiving.
  TOutcome InState[3];
};

TEST(MessageStates, EveryOperationInEveryState) {
  uint8_t buffer[8] = {};
  std::size_t read = 0;
  std::vector<uint8_t> receive;
  std::size_t count = 0;
  // Each wrong-state text reads "Prg <needed state> x <current state>". MessageClose,
  // MessageAbort, polling, dispatching, a write of nothing and re-adding an announced filter pair
  // succeed in every state; a new filter pair succeeds only with no message open.
  const std::vector<TStateRow> rows = {
      {"MessageCreate", [](TVXDriver& d) { d.MessageCreate(6, 17, 0); },
       {Ok(1), Wrong("Prg 0 x 1"), Wrong("Prg 0 x 2")}},
      {"MessageTailCreate", [](TVXDriver& d) { d.MessageTailCreate(0, 0, kVXFlagTailRequest); },
       {Wrong("Prg 1 x 0"), Ok(1), Wrong("Prg 1 x 2")}},
      {"MessageClose", [](TVXDriver& d) { d.MessageClose(); }, {Ok(0), Ok(0), Ok(0)}},
      {"MessageOpen", [](TVXDriver& d) { d.MessageOpen(); }, {Ok(2), Wrong("Prg 0 x 1"), Wrong("Prg 0 x 2")}},
      {"MessageTailOpen", [](TVXDriver& d) { d.MessageTailOpen(); },
       {Wrong("Prg 2 x 0"), Wrong("Prg 2 x 1"), Ok(2)}},
      {"FilterAdd of a new pair", [](TVXDriver& d) { d.FilterAdd(11, 60); },
       {Ok(0), Wrong("Prg 0 x 1"), Wrong("Prg 0 x 2")}},
      {"FilterAdd of an announced pair", [](TVXDriver& d) { d.FilterAdd(9, 50); }, {Ok(0), Ok(1), Ok(2)}},
      {"MessageAbort", [](TVXDriver& d) { d.MessageAbort(); }, {Ok(0), Ok(0), Ok(0)}},
      {"MessageAvailable", [](TVXDriver& d) { d.MessageAvailable(); }, {Ok(0), Ok(1), Ok(2)}},
      {"MessageWriteBuf", [](TVXDriver& d) { d.MessageWriteBuf("ab", 2); },
       {Wrong("Prg 1 x 0"), Ok(1), Wrong("Prg 1 x 2")}},
      {"MessageWriteBuf of nothing", [](TVXDriver& d) { d.MessageWriteBuf(nullptr, 0); }, {Ok(0), Ok(1), Ok(2)}},
      {"MessageReadBuf", [&](TVXDriver& d) { d.MessageReadBuf(buffer, 1); },
       {Wrong("Prg 2 x 0"), Wrong("Prg 2 x 1"), Ok(2)}},
      {"ReadRaw", [&](TVXDriver& d) { d.ReadRaw(buffer, 1, read); },
       {Wrong("Prg 2 x 0"), Wrong("Prg 2 x 1"), Ok(2)}},
      {"CurrentMsgInfo", [](TVXDriver& d) { d.CurrentMsgInfo(); }, {Wrong("Prg "), Ok(1), Ok(2)}},
      {"QuerySend", [](TVXDriver& d) { d.QuerySend(5, 16, 0); }, {Ok(0), Wrong("Prg 0 x 1"), Wrong("Prg 0 x 2")}},
      {"QuerySendWait", [&](TVXDriver& d) { d.QuerySendWait(5, 16, 0, {}, receive, count); },
       {Ok(0), Wrong("Prg 0 x 1"), Wrong("Prg 0 x 2")}},
      {"DispatchToFilters", [](TVXDriver& d) { d.DispatchToFilters(); }, {Ok(0), Ok(1), Ok(2)}},
  };
  for (const TStateRow& row : rows) {
    for (int state = 0; state < 3; ++state) {
      SCOPED_TRACE(std::string(row.Name) + " in state " + std::to_string(state));
      TNetBench bench;
      TVXDriver driver;
      Prepare(bench, driver, state);
      // A row is skipped, with a failure, when Prepare could not reach the state.
      if (driver.MsgState() != state) {
        ADD_FAILURE() << "could not enter the state";
        continue;
      }
      const TOutcome& expected = row.InState[state];
      const TDriverFailure failure = CatchDriverFailure([&] { row.Op(driver); });
      EXPECT_EQ(failure.Code, expected.Code);
      if (expected.Code != 0) {
        EXPECT_EQ(failure.Text, "TVXDriver " + std::to_string(expected.Code) + " " + expected.Text);
        EXPECT_EQ(failure.Class, "Prg");
      }
      EXPECT_EQ(driver.MsgState(), expected.After);
      // The driver agrees: an aborted or closed message is gone there too.
      const TDriverFailure again = CatchDriverFailure([&] {
        driver.MessageAbort();
        driver.MessageCreate(6, 17, 0);
        driver.MessageAbort();
      });
      EXPECT_EQ(again.Code, 0) << again.Text;
    }
  }
}

// Sending and receiving step by step, with what the network and the handle see.
TEST(MessageStates, SendingAMessage) {
  TNetBench bench;
  TVXDriver driver;
  driver.SetMyAddr(3);
  driver.MessageCreate(5, 16, kVXFlagAckRequested);
  // Before any write, the header has Length 0 and Stamp 0; SrcAddr 3 comes from SetMyAddr.
  EXPECT_EQ(driver.CurrentMsgInfo(), (TVXMsgInfo{5, 3, 16, 0x2001, 0, 0}));
  EXPECT_EQ(driver.MessageWriteBuf("\x01\x02\x03", 3), 3u);
  // Closing the message sends it and returns its stamp, which the sent header carries together
  // with the length 3.
  const int32_t stamp = driver.MessageClose();
  EXPECT_GT(stamp, 0);
  EXPECT_EQ(driver.MsgState(), mstNone);
  ASSERT_EQ(bench.Network.Sent.size(), 1u);
  EXPECT_EQ(bench.Network.Sent[0].Info, (TVXMsgInfo{5, 3, 16, 0x2001, 3, stamp}));
  EXPECT_EQ(bench.Network.Sent[0].Data, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(MessageStates, ReceivingAMessage) {
  TNetBench bench;
  TVXDriver driver;
  // A filter with source 0 and command 50 still admits the message from device 9.
  driver.FilterAdd(0, 50);
  EXPECT_FALSE(driver.MessageAvailable());
  bench.Network.SendAt(bench.Now + 3, 9, 2, 50, {4, 5, 6});
  bench.Advance(3);
  ASSERT_TRUE(driver.MessageAvailable());
  driver.MessageOpen();
  const TVXMsgInfo info = driver.CurrentMsgInfo();
  EXPECT_EQ(info.SrcAddr, 9);
  EXPECT_EQ(info.Command, 50);
  EXPECT_EQ(info.Length, 3);
  uint8_t data[3] = {};
  EXPECT_EQ(driver.MessageReadBuf(data, 2), 2u);
  std::size_t read = 0;
  // ReadRaw returns false when fewer bytes than requested remain, and sets read to the number
  // actually copied.
  EXPECT_FALSE(driver.ReadRaw(data + 2, 5, read));  // only one byte is left
  EXPECT_EQ(read, 1u);
  EXPECT_EQ(std::vector<uint8_t>(data, data + 3), (std::vector<uint8_t>{4, 5, 6}));
  driver.MessageClose();
  // Once closed, the received message is consumed and nothing else is queued.
  EXPECT_FALSE(driver.MessageAvailable());
}

TEST(MessageStates, WriteOfNothingReturnsAtOnceInAnyStateAndOnAClosedHandle) {
  TNetBench bench;
  TVXDriver driver;
  driver.SetTraceSink(bench.TraceSink());
  // A write of zero bytes returns 0 before any state or handle check, so it produces no trace line
  // and no error.
  EXPECT_EQ(driver.MessageWriteBuf(nullptr, 0), 0u);
  driver.SetActive(false);
  bench.TraceLines.clear();
  EXPECT_EQ(driver.MessageWriteBuf(nullptr, 0), 0u);
  EXPECT_TRUE(bench.TraceLines.empty());
  EXPECT_EQ(driver.LastError(), 0);
}

TEST(MessageStates, AbortWithoutMessageDoesNothing) {
  TNetBench bench;
  TVXDriver driver;
  driver.SetTraceSink(bench.TraceSink());
  // With no message, abort neither traces nor sets an error.
  driver.MessageAbort();
  EXPECT_TRUE(bench.TraceLines.empty());
  driver.SetActive(false);
  driver.MessageAbort();  // not even on a closed handle
  EXPECT_EQ(driver.LastError(), 0);
}

TEST(MessageStates, AnAbortedMessageIsNotSent) {
  TNetBench bench;
  TVXDriver driver;
  driver.MessageCreate(5, 16, 0);
  driver.MessageWriteBuf("x", 1);
  driver.MessageAbort();
  EXPECT_EQ(driver.MsgState(), mstNone);
  EXPECT_TRUE(bench.Network.Sent.empty());
}

TEST(MessageStates, ClosingTheHandleForgetsTheOpenMessage) {
  TNetBench bench;
  TVXDriver driver;
  driver.MessageCreate(5, 16, 0);
  driver.SetActive(false);
  EXPECT_EQ(driver.MsgState(), mstNone);
  // After reopening, a fresh message can be created, because closing dropped the old one.
  driver.SetActive(true);
  driver.MessageCreate(5, 16, 0);
  EXPECT_EQ(driver.MsgState(), mstSending);
}

}  // namespace
}  // namespace elx::test
