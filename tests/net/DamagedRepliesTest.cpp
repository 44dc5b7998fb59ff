// The driver handle against a driver whose answers are damaged or lie about their lengths: every
// such answer is a failure with its code, never a read past a buffer, and no message stays open.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "core/Services.h"
#include "net/VXDriver.h"
#include "tests/net/NetTestUtil.h"
#include "tests/net/ScriptedDeviceFile.h"

namespace elx::test {
namespace {

// The stamp that the scripted MessageClose returns for the sent message and that scripted reply
// headers carry, so the driver takes those replies as answers to its query.
constexpr int32_t kStamp = 42;

// Members are built in order, so Script, Files and LogLines exist before Scope installs the
// services that MakeServices points at them; the services stay installed while the bench lives.
struct TScriptedBench {
  // The clock moves only when the driver calls ProcessEvents, one tick each time, so the time the
  // driver sees depends only on how often it polls.
  int64_t Now = 7'000'000'000;
  TScript Script;
  TScriptedDeviceFiles Files{Script};
  std::vector<std::string> LogLines;
  TScopedServices Scope{MakeServices()};

  TVXServices MakeServices() {
    TVXServices s;
    s.Log = [this](std::string_view line) { LogLines.emplace_back(line); };
    s.Ticks = [this] { return Now; };
    s.ProcessEvents = [this] { ++Now; };
    s.DeviceFiles = &Files;
    return s;
  }

  // The driver's side of a query up to its reply being available, with this reply header.
  void ScriptReply(const TVXMsgInfo& reply) {
    // Queues the answers for closing the query (its stamp), for the availability check (one
    // message) and for opening the reply (this header).
    Script.QueueInt(TVXDrvOp::MessageClose, kStamp);
    Script.QueueInt(TVXDrvOp::MessageAvailable, 1);
    Script.QueueHeader(TVXDrvOp::MessageOpen, reply);
  }
  // A reply header flagged with kVXFlagTail, then a tail header whose fifth field, Length, claims
  // tailLength bytes; rows set that claim to more than is read, to a negative value or to more
  // than kVXMaxMessageData.
  void ScriptTailReply(int32_t tailLength) {
    ScriptReply({5, 2, 16, kVXFlagTail, 0, kStamp});
    Script.QueueHeader(TVXDrvOp::MessageTailOpen, {0, 5, 0, 0, tailLength, kStamp});
  }
  // returned becomes the answer's Returned count, so a row can claim more bytes than it gives,
  // such as 4096 for 24 bytes.
  static TScript::TAnswer Bytes(std::vector<uint8_t> data, long long returned = -1) {
    TScript::TAnswer a;
    a.Out = std::move(data);
    a.Returned = returned;
    return a;
  }
};

// Code, Text and Class are the expected failure; Text reads "TVXDriver", the code, the class and
// the failing operation, so an empty class leaves two spaces.
struct TDamagedRow {
  const char* Name;
  std::function<void(TScriptedBench&)> Script;
  std::size_t ReceiveSize;  // size of the caller's receive buffer (0: the driver allocates)
  int Code;
  std::string Text;
  std::string Class;
  int Aborts;  // abort calls for the message that was open
};

// Each row gets a fresh bench and driver and sends a one-byte query; whatever went wrong, the
// driver must end with no message open, its last error set and an "ERR:" log line.
TEST(DamagedReplies, EachIsAFailureThatLeavesNoMessageOpen) {
  const std::vector<TDamagedRow> rows = {
      {"header shorter than 24 bytes",
       [](TScriptedBench& b) {
         b.Script.QueueInt(TVXDrvOp::MessageClose, kStamp);
         b.Script.QueueInt(TVXDrvOp::MessageAvailable, 1);
         // Ten bytes where a header needs 24.
         b.Script.Queue(TVXDrvOp::MessageOpen, TScriptedBench::Bytes(std::vector<uint8_t>(10, 0)));
       },
       0, 5, "TVXDriver 5 Prg MessageOpen", "Prg", 1},
      {"tail header shorter than 24 bytes",
       [](TScriptedBench& b) {
         b.ScriptReply({5, 2, 16, kVXFlagTail, 0, kStamp});
         b.Script.Queue(TVXDrvOp::MessageTailOpen, TScriptedBench::Bytes(std::vector<uint8_t>(20, 0)));
       },
       0, 5, "TVXDriver 5 Prg MessageTailOpen", "Prg", 1},
      {"control result claims more than its buffer",
       [](TScriptedBench& b) {
         b.Script.QueueInt(TVXDrvOp::MessageClose, kStamp);
         b.Script.QueueInt(TVXDrvOp::MessageAvailable, 1);
         // A full 24-byte header, but with a Returned count of 4096; like the last row, this is an
         // OS failure with code 1 and no abort call.
         b.Script.Queue(TVXDrvOp::MessageOpen, TScriptedBench::Bytes(std::vector<uint8_t>(24, 0), 4096));
       },
       0, 1, "TVXDriver 1 DevIOCtrl Error:" + std::to_string(EIO), "OS", 0},
      {"tail longer than the data delivered",
       [](TScriptedBench& b) {
         // The tail claims 8 bytes but only 3 arrive.
         b.ScriptTailReply(8);
         b.Script.Reads.push_back(TScriptedBench::Bytes({1, 2, 3}));
       },
       0, 4, "TVXDriver 4 OS MessageReadBuf", "OS", 1},
      {"tail longer than the data delivered into the caller's buffer",
       [](TScriptedBench& b) {
         // The same short tail, read into a 6-byte buffer of the caller's.
         b.ScriptTailReply(8);
         b.Script.Reads.push_back(TScriptedBench::Bytes({1, 2, 3}));
       },
       6, 4, "TVXDriver 4 OS MessageReadBuf", "OS", 1},
      {"read claims more than was asked for",
       [](TScriptedBench& b) {
         b.ScriptTailReply(4);
         // Four bytes arrive, but the read claims 100.
         b.Script.Reads.push_back(TScriptedBench::Bytes({1, 2, 3, 4}, 100));
       },
       0, 4, "TVXDriver 4 OS MessageReadBuf", "OS", 1},
      {"read fails",
       [](TScriptedBench& b) {
         b.ScriptTailReply(4);
         TScript::TAnswer failed;
         failed.Ok = false;
         failed.Error = EIO;
         b.Script.Reads.push_back(failed);
       },
       0, 4, "TVXDriver 4 OS MessageReadBuf", "OS", 1},
      {"negative tail length", [](TScriptedBench& b) { b.ScriptTailReply(-5); }, 0, 4,
       "TVXDriver 4 OS MessageReadBuf", "OS", 1},
      {"tail beyond the driver's message buffer",
       [](TScriptedBench& b) { b.ScriptTailReply(int32_t(kVXMaxMessageData) + 1); }, 0, 4,
       "TVXDriver 4 OS MessageReadBuf", "OS", 1},
      {"reply without tail", [](TScriptedBench& b) { b.ScriptReply({5, 2, 16, 0, 0, kStamp}); }, 0, 8,
       "TVXDriver 8  QuerySendWait", "", 1},
      {"sent message closed without its stamp",
       [](TScriptedBench& b) { b.Script.Queue(TVXDrvOp::MessageClose, TScriptedBench::Bytes({1, 0})); }, 0, 1,
       "TVXDriver 1 DevIOCtrl Error:" + std::to_string(EIO), "OS", 0},
  };
  for (const TDamagedRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TScriptedBench bench;
    TVXDriver driver;
    row.Script(bench);
    // Filled with 0xEE so that the size check further down shows the driver did not resize a
    // buffer the caller gave.
    std::vector<uint8_t> receive(row.ReceiveSize, 0xEE);
    // Starts at 99 so that the check for zero shows the driver reset the count on failure.
    std::size_t count = 99;
    const TDriverFailure failure = CatchDriverFailure([&] {
      driver.QuerySendWait(5, 16, 0, std::vector<uint8_t>{7}, receive, count);
    });
    EXPECT_EQ(failure.Code, row.Code);
    EXPECT_EQ(failure.Text, row.Text);
    EXPECT_EQ(failure.Class, row.Class);
    // Every row must leave no message open, whether or not an abort call was made.
    EXPECT_EQ(driver.MsgState(), mstNone);
    EXPECT_EQ(bench.Script.CallCount(TVXDrvOp::MessageAbort), row.Aborts);
    EXPECT_EQ(driver.LastError(), row.Code);
    EXPECT_EQ(receive.size(), row.ReceiveSize);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(bench.LogLines.empty());
    if (!bench.LogLines.empty()) {
      // Guarded so that an empty log fails the check above without calling back() on an empty
      // vector.
      EXPECT_EQ(bench.LogLines.back(), "ERR: " + row.Text);
    }
  }
}

// A short write raises a failure in MessageWriteBuf, but QuerySend only returns -1 and leaves the
// last error at 0.
TEST(DamagedReplies, ShortOrFailedWritesAreCaught) {
  {
    SCOPED_TRACE("MessageWriteBuf: fewer bytes taken");
    TScriptedBench bench;
    TVXDriver driver;
    driver.MessageCreate(5, 16, 0);
    TScript::TAnswer shortWrite;
    // Only 2 of the 4 bytes are taken.
    shortWrite.Returned = 2;
    bench.Script.Writes.push_back(shortWrite);
    const uint8_t data[4] = {1, 2, 3, 4};
    const TDriverFailure failure = CatchDriverFailure([&] { driver.MessageWriteBuf(data, 4); });
    EXPECT_EQ(failure.Code, 3);
    EXPECT_EQ(failure.Text, "TVXDriver 3 OS MessageWriteBuf");
    EXPECT_EQ(failure.Class, "OS");
    EXPECT_EQ(driver.MsgState(), mstNone);
    EXPECT_EQ(bench.Script.CallCount(TVXDrvOp::MessageAbort), 1);
  }
  {
    SCOPED_TRACE("QuerySend: fewer bytes taken");
    TScriptedBench bench;
    TVXDriver driver;
    TScript::TAnswer shortWrite;
    shortWrite.Returned = 1;
    bench.Script.Writes.push_back(shortWrite);
    // After the short write, QuerySend aborts the message and stops before it creates a tail or
    // closes the message.
    EXPECT_EQ(driver.QuerySend(5, 16, 0, std::vector<uint8_t>{1, 2}), -1);
    EXPECT_EQ(driver.MsgState(), mstNone);
    EXPECT_EQ(bench.Script.CallCount(TVXDrvOp::MessageAbort), 1);
    EXPECT_EQ(bench.Script.CallCount(TVXDrvOp::MessageTailCreate), 0);
    EXPECT_EQ(bench.Script.CallCount(TVXDrvOp::MessageClose), 0);
    EXPECT_EQ(driver.LastError(), 0);  // not a failure of its own
  }
}

// ReadRaw returns false instead of raising a failure; read gives the bytes copied, never more than
// the buffer, and the message stays open for further reads.
TEST(DamagedReplies, ReadRawReportsAShortOrOverlongReadWithoutRaising) {
  TScriptedBench bench;
  TVXDriver driver;
  bench.Script.QueueInt(TVXDrvOp::MessageAvailable, 1);
  // A header whose Length is 6, so the three reads below all fall within one message.
  bench.Script.QueueHeader(TVXDrvOp::MessageOpen, {2, 9, 127, 0, 6, 3});
  ASSERT_TRUE(driver.MessageAvailable());
  driver.MessageOpen();

  uint8_t buffer[4] = {};
  std::size_t read = 0;
  bench.Script.Reads.push_back(TScriptedBench::Bytes({1, 2}));
  EXPECT_FALSE(driver.ReadRaw(buffer, 4, read));
  EXPECT_EQ(read, 2u);

  // The read claims 64 bytes for a 4-byte buffer: it is refused, and read reports 4.
  bench.Script.Reads.push_back(TScriptedBench::Bytes({1, 2, 3, 4}, 64));
  EXPECT_FALSE(driver.ReadRaw(buffer, 4, read));
  EXPECT_EQ(read, 4u);  // never more than the buffer

  bench.Script.Reads.push_back(TScriptedBench::Bytes({5, 6, 7, 8}));
  EXPECT_TRUE(driver.ReadRaw(buffer, 4, read));
  EXPECT_EQ(read, 4u);
  EXPECT_EQ(buffer[3], 8);
  EXPECT_EQ(driver.MsgState(), mstReceiving);
  EXPECT_EQ(driver.LastError(), 0);
}

// What travels in the control calls: codes, header layouts and buffer sizes.
TEST(ControlCalls, CarryTheHeaderLayoutsAndBufferSizes) {
  TScriptedBench bench;
  TVXDriver driver;
  driver.SetMyAddr(3);
  // Cleared after SetMyAddr so that only the calls below are counted.
  bench.Script.Calls.clear();

  driver.FilterAdd(9, 127);
  driver.MessageCreate(5, 16, 0x0001);
  const uint8_t data[2] = {10, 20};
  driver.MessageWriteBuf(data, 2);
  driver.MessageTailCreate(0, 0, kVXFlagTailRequest);
  driver.MessageClose();
  driver.MessageAvailable();

  auto header = [](const TVXMsgInfo& info) {
    std::vector<uint8_t> raw(kVXMsgInfoSize);
    EncodeMsgInfo(info, raw.data());
    return raw;
  };
  const auto& calls = bench.Script.Calls;
  // Six operations but five control calls: the data of MessageWriteBuf goes to Written, not to
  // Calls.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].Op, TVXDrvOp::FilterAdd);
  // FilterAdd sends a header with only SrcAddr 9 and Command 127 set, and asks for no output.
  EXPECT_EQ(calls[0].In, header({0, 9, 127, 0, 0, 0}));
  EXPECT_EQ(calls[0].OutSize, 0u);
  EXPECT_EQ(calls[1].Op, TVXDrvOp::MessageCreate);
  // SrcAddr 3 comes from SetMyAddr; flags 0x0001 travel as 0x2001, and the tail's flags travel as
  // 0x2100.
  EXPECT_EQ(calls[1].In, header({5, 3, 16, 0x2001, 0, 0}));
  EXPECT_EQ(calls[2].Op, TVXDrvOp::MessageTailCreate);
  EXPECT_EQ(calls[2].In, header({0, 0, 0, 0x2100, 0, 0}));
  EXPECT_EQ(calls[3].Op, TVXDrvOp::MessageClose);
  EXPECT_TRUE(calls[3].In.empty());
  // Close and Available each expect four output bytes back.
  EXPECT_EQ(calls[3].OutSize, 4u);
  EXPECT_EQ(calls[4].Op, TVXDrvOp::MessageAvailable);
  EXPECT_EQ(calls[4].OutSize, 4u);
  ASSERT_EQ(bench.Script.Written.size(), 1u);
  EXPECT_EQ(bench.Script.Written[0], (std::vector<uint8_t>{10, 20}));
}

// A failed control call raises code 1 with the OS error number at the end of its text, and no
// message stays open.
TEST(ControlCalls, AFailedCallNamesTheSystemError) {
  TScriptedBench bench;
  TVXDriver driver;
  TScript::TAnswer failed;
  failed.Ok = false;
  failed.Error = EPIPE;
  bench.Script.Queue(TVXDrvOp::MessageCreate, failed);
  const TDriverFailure failure = CatchDriverFailure([&] { driver.MessageCreate(5, 16, 0); });
  EXPECT_EQ(failure.Code, 1);
  EXPECT_EQ(failure.Text, "TVXDriver 1 DevIOCtrl Error:" + std::to_string(EPIPE));
  EXPECT_EQ(failure.Class, "OS");
  EXPECT_EQ(driver.MsgState(), mstNone);
}

// MessageAbort makes a driver call only when a message has been created.
TEST(ControlCalls, AbortWithoutMessageMakesNoCall) {
  TScriptedBench bench;
  TVXDriver driver;
  driver.MessageAbort();
  EXPECT_EQ(bench.Script.CallCount(TVXDrvOp::MessageAbort), 0);
  driver.MessageCreate(5, 16, 0);
  driver.MessageAbort();
  EXPECT_EQ(bench.Script.CallCount(TVXDrvOp::MessageAbort), 1);
}

}  // namespace
}  // namespace elx::test
