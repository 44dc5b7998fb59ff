// Queries: sending, waiting on the virtual clock, and what comes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/VXDriver.h"
#include "tests/net/FakeNetwork.h"
#include "tests/net/NetTestUtil.h"

namespace elx::test {
namespace {

using TAnswer = TFakeNetwork::TAnswer;

// Each call makes its own bench and driver, so Sent holds only what this one QuerySend put on the
// fake network, and the stamp it returns must come back in the sent header.
TEST(QuerySend, SendsTheMessageWithItsDataAsAQuery) {
  TNetBench bench;
  TVXDriver driver;
  driver.SetMyAddr(4);
  const int32_t stamp = driver.QuerySend(5, 240, 0x22, std::vector<uint8_t>{1, 2});
  EXPECT_GT(stamp, 0);
  EXPECT_EQ(driver.MsgState(), mstNone);
  ASSERT_EQ(bench.Network.Sent.size(), 1u);
  // The header is compared field by field: destination 5, source 4 taken from SetMyAddr, command
  // 240, then 0x2022 for the 0x22 passed in, the data length 2, and the same stamp the call
  // returned.
  EXPECT_EQ(bench.Network.Sent[0].Info, (TVXMsgInfo{5, 4, 240, 0x2022, 2, stamp}));
  EXPECT_EQ(bench.Network.Sent[0].Data, (std::vector<uint8_t>{1, 2}));
}

TEST(QuerySend, DataThatCannotBeWrittenSendsNothing) {
  TNetBench bench;
  TVXDriver driver;
  // One byte over kVXMaxMessageData, so the message cannot be written.
  const std::vector<uint8_t> tooLong(kVXMaxMessageData + 1, 7);
  // Neither call sends anything; QuerySend answers -1, and the wait variant answers -1 as well.
  EXPECT_EQ(driver.QuerySend(5, 16, 0, tooLong), -1);
  EXPECT_EQ(driver.MsgState(), mstNone);
  EXPECT_TRUE(bench.Network.Sent.empty());
  std::vector<uint8_t> receive;
  std::size_t count = 5;
  EXPECT_EQ(driver.QuerySendWait(5, 16, 0, tooLong, receive, count), -1);
  // count was 5 before the call, so 0 shows the wait variant clears it even when nothing went out;
  // LastError stays 0 all the same.
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(driver.LastError(), 0);
}

TEST(QuerySendWait, ReturnsTheReply) {
  TNetBench bench;
  TVXDriver driver;
  // Device 5 answers after 30 on the virtual clock with a three-byte tail, which comes back whole:
  // result 3, count 3, and the handle ends with no message open.
  bench.Network.Devices[5] = {TAnswer::Reply, 30, {10, 20, 30}};
  std::vector<uint8_t> receive;
  std::size_t count = 0;
  EXPECT_EQ(driver.QuerySendWait(5, 16, 1, std::vector<uint8_t>{1}, receive, count), 3);
  EXPECT_EQ(receive, (std::vector<uint8_t>{10, 20, 30}));
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(driver.MsgState(), mstNone);
  EXPECT_FALSE(driver.MessageAvailable());
  // ProcessCalls must reach at least the reply's delay of 30.
  EXPECT_GE(bench.ProcessCalls, 30);  // it waited by processing events
}

// The result is always the full tail length, while count is what was copied. A non-empty buffer
// keeps its size: 5 bytes into 2 copy only {1,2}, and 3 bytes into 5 leave the last two 9s. An
// empty buffer takes the whole tail, as the largest-size row shows.
TEST(QuerySendWait, TailSizesAndReceiveBuffers) {
  struct TRow {
    const char* Name;
    std::vector<uint8_t> Reply;
    std::vector<uint8_t> Receive;  // the caller's buffer before
    int32_t Result;
    std::size_t Count;
    std::vector<uint8_t> After;  // the caller's buffer after
  };
  const std::vector<TRow> rows = {
      {"tail longer than the caller's buffer", {1, 2, 3, 4, 5}, {0, 0}, 5, 2, {1, 2}},
      {"tail shorter than the caller's buffer", {1, 2, 3}, {9, 9, 9, 9, 9}, 3, 3, {1, 2, 3, 9, 9}},
      {"empty tail, no buffer", {}, {}, 0, 0, {}},
      {"empty tail into a buffer", {}, {9, 9}, 0, 0, {9, 9}},
      {"tail of the largest size", std::vector<uint8_t>(kVXMaxMessageData, 3), {},
       int32_t(kVXMaxMessageData), kVXMaxMessageData, std::vector<uint8_t>(kVXMaxMessageData, 3)},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TNetBench bench;
    TVXDriver driver;
    bench.Network.Devices[5] = {TAnswer::Reply, 5, row.Reply};
    std::vector<uint8_t> receive = row.Receive;
    // 77 is never a right answer, so each row proves count is overwritten.
    std::size_t count = 77;
    EXPECT_EQ(driver.QuerySendWait(5, 16, 0, {}, receive, count), row.Result);
    EXPECT_EQ(count, row.Count);
    EXPECT_EQ(receive, row.After);
    EXPECT_EQ(driver.MsgState(), mstNone);
  }
}

TEST(QuerySendWait, NoAnswerTimesOut) {
  TNetBench bench;
  TVXDriver driver;
  driver.SetTraceSink(bench.TraceSink());
  // A silent device never answers, so only the timeout ends the wait.
  bench.Network.Devices[5] = {TAnswer::Silent};
  const int64_t start = bench.Now;
  std::vector<uint8_t> receive{1, 2};
  std::size_t count = 9;
  // A timeout answers -1 and sets count to 0, but the caller's buffer keeps its old bytes.
  EXPECT_EQ(driver.QuerySendWait(5, 16, 0, {}, receive, count), -1);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(receive, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(driver.MsgState(), mstNone);
  // The wait moves bench.Now forward by more than 1000, and LastError stays 0 after it.
  EXPECT_GT(bench.Now - start, 1000);  // on the virtual clock
  EXPECT_EQ(driver.LastError(), 0);
}

TEST(QuerySendWait, AReplyAfterTheTimeoutStaysForTheHandle) {
  TNetBench bench;
  TVXDriver driver;
  driver.SetQueryTimeout(50);
  // With the timeout at 50 and the reply due at 80, the wait gives up first. Advance(40) then
  // passes the reply's arrival, and the late reply is left for the handle, not dropped.
  bench.Network.Devices[5] = {TAnswer::Reply, 80, {1}};
  std::vector<uint8_t> receive;
  std::size_t count = 0;
  EXPECT_EQ(driver.QuerySendWait(5, 16, 0, {}, receive, count), -1);
  EXPECT_FALSE(driver.MessageAvailable());
  bench.Advance(40);
  EXPECT_TRUE(driver.MessageAvailable());
}

TEST(QuerySendWait, FailedDeliveryReadsNoTail) {
  TNetBench bench;
  TVXDriver driver;
  driver.SetTraceSink(bench.TraceSink());
  // A failed delivery after 20 answers -2, which is not the -1 of a timeout; count is cleared and
  // nothing is copied.
  bench.Network.Devices[5] = {TAnswer::Fail, 20};
  std::vector<uint8_t> receive;
  std::size_t count = 3;
  EXPECT_EQ(driver.QuerySendWait(5, 16, 0, std::vector<uint8_t>{1}, receive, count), -2);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(receive.empty());
  EXPECT_EQ(driver.MsgState(), mstNone);
  EXPECT_FALSE(driver.MessageAvailable());
  bool failedLine = false;
  // No trace line may carry the "RVT " or "RD  " tag, and at least one must carry " RVF "; the
  // spaces are part of what is matched.
  for (const std::string& line : bench.TraceLines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(line.find("RVT "), std::string::npos);
    EXPECT_EQ(line.find("RD  "), std::string::npos);
    failedLine |= line.find(" RVF ") != std::string::npos;
  }
  EXPECT_TRUE(failedLine);
}

TEST(QuerySendWait, OtherMessagesArrivingMeanwhileAreConsumed) {
  TNetBench bench;
  TVXDriver driver;
  // The filter makes messages from 9 with command 50 ones the handle keeps.
  driver.FilterAdd(9, 50);
  bench.Network.Devices[5] = {TAnswer::Reply, 20, {7}};
  // The messages at 5 and 8 arrive before the reply at 20 and are consumed by the wait. The one at
  // 40 comes after the wait has returned, so the handle still holds it and it can be read after
  // Advance.
  bench.Network.SendAt(bench.Now + 5, 9, 2, 50, {1});
  bench.Network.SendAt(bench.Now + 8, 9, 2, 50, {2});
  bench.Network.SendAt(bench.Now + 40, 9, 2, 50, {3});  // after the reply
  std::vector<uint8_t> receive;
  std::size_t count = 0;
  EXPECT_EQ(driver.QuerySendWait(5, 16, 0, {}, receive, count), 1);
  EXPECT_EQ(receive, (std::vector<uint8_t>{7}));
  EXPECT_FALSE(driver.MessageAvailable());  // the two earlier ones are gone
  bench.Advance(40);
  ASSERT_TRUE(driver.MessageAvailable());
  driver.MessageOpen();
  uint8_t data = 0;
  driver.MessageReadBuf(&data, 1);
  EXPECT_EQ(data, 3);
  driver.MessageClose();
}

TEST(QuerySendWait, AnotherQuerysReplyIsConsumedToo) {
  TNetBench bench;
  TVXDriver driver;
  bench.Network.Devices[5] = {TAnswer::Reply, 5, {1}};
  bench.Network.Devices[6] = {TAnswer::Reply, 30, {2}};
  // This first query is never waited on. Its reply at 5 comes while the wait for device 6 (reply
  // at 30) runs, and the wait consumes it.
  const int32_t first = driver.QuerySend(5, 16, 0);
  EXPECT_GT(first, 0);
  std::vector<uint8_t> receive;
  std::size_t count = 0;
  EXPECT_EQ(driver.QuerySendWait(6, 16, 0, {}, receive, count), 1);
  EXPECT_EQ(receive, (std::vector<uint8_t>{2}));
  EXPECT_FALSE(driver.MessageAvailable());
}

TEST(QuerySendWait, ABroadcastGetsNoAnswer) {
  TNetBench bench;
  TVXDriver driver;
  driver.SetQueryTimeout(20);
  std::vector<uint8_t> receive;
  std::size_t count = 0;
  // Destination 0 with command 0x20 gets no reply, so with the timeout cut to 20 the wait ends in
  // -1.
  EXPECT_EQ(driver.QuerySendWait(0, 127, 0x20, std::vector<uint8_t>{0xC2}, receive, count), -1);
}

// The filter is added on the shared handle before Clone. The device message at 5 arrives during
// the clone's wait, yet it must not be consumed there.
TEST(QuerySendWait, QueriesOnAClonedHandleLeaveTheSharedOneAlone) {
  TNetBench bench;
  TVXDriver shared;
  shared.FilterAdd(9, 50);
  bench.Network.SendAt(bench.Now + 5, 9, 2, 50, {1});
  bench.Network.Devices[5] = {TAnswer::Reply, 20, {7}};
  const auto clone = shared.Clone();
  std::vector<uint8_t> receive;
  std::size_t count = 0;
  EXPECT_EQ(clone->QuerySendWait(5, 16, 0, {}, receive, count), 1);
  EXPECT_TRUE(shared.MessageAvailable());  // the device's message waits on the shared handle
}

}  // namespace
}  // namespace elx::test
