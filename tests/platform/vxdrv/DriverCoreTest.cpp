// The driver core through in-process device files, against a scripted network.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <set>

#include "platform/vxdrv/DriverCore.h"
#include "platform/vxdrv/InProcessDeviceFiles.h"
#include "tests/platform/vxdrv/VXDrvTestUtil.h"

namespace elx::vxdrv {
namespace {

using test::Bytes;
using test::TClient;
using test::TFakeNetwork;

// Member order matters: Net, Core and Files are built in declaration order, and Core takes the
// address of Net while Files takes Core, so each exists before the next one needs it.
class DriverCoreTest : public ::testing::Test {
 protected:
  // Limits default to the core's own; a derived fixture can pass other limits through this
  // constructor.
  explicit DriverCoreTest(TVXDriverLimits limits = {}) : Core(&Net, limits) {}

  // Each call opens a fresh handle on the driver path. A failed open is reported with its errno,
  // but a client is still returned around the null file.
  TClient Client() {
    int err = 0;
    auto file = Files.Open("\\\\.\\VX_DRV", err);
    EXPECT_NE(file, nullptr) << err;
    return TClient(std::move(file));
  }
  // The message most recently handed to the fake network. It calls back() on Net.Sent, so it may
  // only be used once something was sent.
  const TFakeNetwork::TSent& LastSent() { return Net.Sent.back(); }

  TFakeNetwork Net;
  TVXDriverCore Core;
  TInProcessDeviceFiles Files{Core};
};

// The device files open only the full path built from their configured name. A near miss and the
// bare name both fail with ENOENT.
TEST_F(DriverCoreTest, DeviceFileOpensOnlyTheDriverPathAndClosesItsHandle) {
  int err = 0;
  EXPECT_EQ(Files.Open("\\\\.\\VX_DRX", err), nullptr);
  EXPECT_EQ(err, ENOENT);
  err = 0;
  EXPECT_EQ(Files.Open("VX_DRV", err), nullptr);
  EXPECT_EQ(err, ENOENT);

  // A second set of files on the same core answers only to its own name, "VX_OTHER", and not to
  // the default driver path.
  TInProcessDeviceFiles other(Core, "VX_OTHER");
  EXPECT_EQ(other.Open("\\\\.\\VX_DRV", err), nullptr);
  auto file = other.Open("\\\\.\\VX_OTHER", err);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(Core.IsOpen(file->Handle()));
  // The handle number is saved before the file goes: after reset, file no longer exists, yet the
  // core must be asked about the handle it had.
  const int handle = file->Handle();
  // Destroying the file closes its handle in the core, which leaves no open handles.
  file.reset();
  EXPECT_FALSE(Core.IsOpen(handle));
  EXPECT_EQ(Core.OpenHandles(), 0u);
}

// The reply is routed by stamp to the handle that sent the query. The listener's filter matches
// the command from any source, yet it still gets nothing.
TEST_F(DriverCoreTest, QueryReplyComesBackOnTheSenderOnly) {
  TClient sender = Client();
  TClient listener = Client();
  ASSERT_EQ(listener.FilterAdd(0, 0x41), 0);  // listens to everything of that command

  // The core adds kVXFlagCreated to the header it sends and sets the length to the data's size, 3
  // for "req", and the stamp to the one Query returns.
  const int32_t stamp = sender.Query(5, 0x41, kVXFlagAckRequested, Bytes("req"));
  ASSERT_GT(stamp, 0);
  ASSERT_EQ(Net.Sent.size(), 1u);
  const auto& sent = LastSent();
  EXPECT_TRUE(sent.Query);
  EXPECT_EQ(sent.Message.Info, (TVXMsgInfo{5, 2, 0x41, kVXFlagAckRequested | kVXFlagCreated, 3, stamp}));
  EXPECT_EQ(sent.Message.Data, Bytes("req"));

  const auto reply = Bytes("the answer");
  // Reply hands the core a reply from device 5 for that stamp, and the core queues it on the
  // sending handle only.
  Net.Sink->Reply(stamp, 5, reply);
  EXPECT_EQ(listener.Available(), 0u);
  EXPECT_EQ(sender.Available(), 1u);

  // The sender first reads its own query back, now with kVXFlagTail set. The tail is the reply:
  // its header swaps the two addresses, clears the flags and carries the reply's length, 10.
  TVXMsgInfo h;
  ASSERT_EQ(sender.Open(h), 0);
  EXPECT_EQ(h, (TVXMsgInfo{5, 2, 0x41, kVXFlagAckRequested | kVXFlagCreated | kVXFlagTail, 3, stamp}));
  EXPECT_EQ(sender.ReadAll(3), Bytes("req"));
  TVXMsgInfo tail;
  ASSERT_EQ(sender.TailOpen(tail), 0);
  EXPECT_EQ(tail, (TVXMsgInfo{2, 5, 0x41, 0, static_cast<int32_t>(reply.size()), stamp}));
  EXPECT_EQ(sender.ReadAll(100), reply);
  int32_t result = -1;
  EXPECT_EQ(sender.Close(result), 0);
  EXPECT_EQ(result, 0);  // closing an incoming message returns 0
  // After the reply has been read and closed, no query is left waiting in the core.
  EXPECT_EQ(Core.Pending(), 0u);

  // A second reply for the same stamp is no longer expected.
  Net.Sink->Reply(stamp, 5, reply);
  EXPECT_EQ(sender.Available(), 0u);
}

// OnTransmit runs inside the transmit call, so this reply reaches the core while Query has not yet
// returned. The core must still queue it for the sender, so Open finds header and tail right after
// Query.
TEST_F(DriverCoreTest, ReplyGivenWhileTransmittingIsQueued) {
  Net.OnTransmit = [&](const TVXNetMessage& m, bool query) {
    if (query) Net.Sink->Reply(m.Info.Stamp, m.Info.DestAddr, Bytes("now"));
  };
  TClient c = Client();
  // No data, so the header read back has length 0 while the tail holds the three reply bytes.
  const int32_t stamp = c.Query(9, 1, kVXFlagNoAck, {});
  ASSERT_GT(stamp, 0);
  TVXMsgInfo h, tail;
  ASSERT_EQ(c.Open(h), 0);
  EXPECT_EQ(h.Stamp, stamp);
  EXPECT_EQ(h.Length, 0);
  ASSERT_EQ(c.TailOpen(tail), 0);
  EXPECT_EQ(c.ReadAll(3), Bytes("now"));
}

// A failed query comes back to its sender as its own header with kVXFlagFailed added. Its data is
// readable, but there is no tail, so TailOpen gives EINVAL.
TEST_F(DriverCoreTest, FailedQueryComesBackFlaggedWithoutTail) {
  TClient c = Client();
  const int32_t stamp = c.Query(7, 0xF0, kVXFlagProbe | kVXFlagNoAck, Bytes("x"));
  Net.Sink->Failed(stamp);
  TVXMsgInfo h;
  ASSERT_EQ(c.Open(h), 0);
  EXPECT_EQ(h, (TVXMsgInfo{7, 2, 0xF0, kVXFlagProbe | kVXFlagNoAck | kVXFlagCreated | kVXFlagFailed, 1, stamp}));
  TVXMsgInfo tail;
  EXPECT_EQ(c.TailOpen(tail), EINVAL);
  // Asking for 5 bytes returns only the one byte of data: a read past the end gives fewer bytes.
  EXPECT_EQ(c.ReadAll(5), Bytes("x"));
}

// A Send with kVXFlagAckRequested that fails produces a notice for its open sender. The listener
// names device 4 as source with another command, a pair that the closed-sender case below would
// serve, yet it gets nothing here.
TEST_F(DriverCoreTest, FailedAcknowledgedMessageGivesANoticeToTheSender) {
  TClient sender = Client();
  TClient listener = Client();
  ASSERT_EQ(listener.FilterAdd(4, 99), 0);
  const int32_t stamp = sender.Send(4, 0x30, kVXFlagAckRequested, Bytes("set"));
  ASSERT_GT(stamp, 0);
  // Send, unlike Query, is handed to the network with the query marker cleared.
  EXPECT_FALSE(LastSent().Query);
  Net.Sink->Failed(stamp);

  EXPECT_EQ(listener.Available(), 0u);  // the sender is still there: only it hears of it
  TVXMsgInfo h;
  ASSERT_EQ(sender.Open(h), 0);
  // The notice lists 2 first and device 4 second, the reverse of the Send's addresses. A failed
  // query, by contrast, comes back with its header as sent.
  EXPECT_EQ(h, (TVXMsgInfo{2, 4, 0x30, kVXFlagAckRequested | kVXFlagCreated | kVXFlagFailed, 3, stamp}));
  EXPECT_EQ(sender.ReadAll(10), Bytes("set"));
}

// Once the sender is gone, a failure notice goes to each handle that filters on the device's own
// address as source, whatever the command, and only one notice per handle.
TEST_F(DriverCoreTest, FailedNoticeOfAClosedSenderGoesToWhoAnnouncedTheDevice) {
  TClient sender = Client();
  TClient exact = Client();     // announced the device as source, another command
  TClient anySource = Client(); // source 0 is not an announcement of this device
  TClient otherDevice = Client();
  ASSERT_EQ(exact.FilterAdd(4, 77), 0);
  ASSERT_EQ(exact.FilterAdd(4, 78), 0);  // two pairs of the device: still one notice
  ASSERT_EQ(anySource.FilterAdd(0, 0x30), 0);
  ASSERT_EQ(otherDevice.FilterAdd(5, 0x30), 0);

  const int32_t stamp = sender.Send(4, 0x30, kVXFlagAckRequested, {});
  // Reset closes the sender's handle before the failure arrives.
  sender.Reset();
  EXPECT_EQ(Core.Pending(), 1u);  // an acknowledged message outlives its sender
  Net.Sink->Failed(stamp);

  // exact gets the notice although its commands 77 and 78 differ from 0x30. anySource and
  // otherDevice both match the command but not source 4, so neither hears.
  EXPECT_EQ(exact.Available(), 1u);
  EXPECT_EQ(anySource.Available(), 0u);
  EXPECT_EQ(otherDevice.Available(), 0u);
  TVXMsgInfo h;
  ASSERT_EQ(exact.Open(h), 0);
  EXPECT_EQ(h.SrcAddr, 4);
  EXPECT_EQ(h.DestAddr, 2);
  EXPECT_EQ(h.Stamp, stamp);
  EXPECT_NE(h.Flags & kVXFlagFailed, 0);
}

// A query that never gets an answer, and the failure of a plain Send without ack, both leave the
// handle's queue empty, so Open reports EAGAIN.
TEST_F(DriverCoreTest, SilenceLeavesNothingToRead) {
  TClient c = Client();
  ASSERT_GT(c.Query(12, 0xF0, kVXFlagProbe | kVXFlagNoAck, {}), 0);
  const int32_t plain = c.Send(12, 0x10, kVXFlagNoAck, {});
  ASSERT_GT(plain, 0);
  EXPECT_EQ(Core.Pending(), 1u);  // only the query waits; nobody hears of the plain message
  Net.Sink->Failed(plain);
  EXPECT_EQ(c.Available(), 0u);
  TVXMsgInfo h;
  EXPECT_EQ(c.Open(h), EAGAIN);
}

// An empty reply to an acknowledged Send counts as a delivery confirmation. The core drops the
// pending entry and queues nothing, so a later Failed for the stamp finds no entry.
TEST_F(DriverCoreTest, DeliveryConfirmationForgetsAnAcknowledgedMessage) {
  TClient c = Client();
  const int32_t stamp = c.Send(3, 0x10, kVXFlagAckRequested, Bytes("a"));
  EXPECT_EQ(Core.Pending(), 1u);
  Net.Sink->Reply(stamp, 3, {});
  EXPECT_EQ(Core.Pending(), 0u);
  EXPECT_EQ(c.Available(), 0u);
  Net.Sink->Failed(stamp);  // too late: already confirmed
  EXPECT_EQ(c.Available(), 0u);
}

// An incoming message that answers no stamp goes to each handle with a pair whose command matches
// and whose source is 0 or the sender's address, 6 here.
TEST_F(DriverCoreTest, UnsolicitedMessagesAreCopiedByAnnouncedPairs) {
  TClient anySource = Client();
  TClient exact = Client();
  TClient otherCommand = Client();
  TClient otherSource = Client();
  TClient nothing = Client();
  ASSERT_EQ(anySource.FilterAdd(0, 0x50), 0);
  ASSERT_EQ(exact.FilterAdd(6, 0x50), 0);
  ASSERT_EQ(exact.FilterAdd(6, 0x50), 0);  // announced twice: still one copy
  ASSERT_EQ(exact.FilterAdd(0, 0x50), 0);  // and matched by two pairs: still one copy
  ASSERT_EQ(otherCommand.FilterAdd(6, 0x51), 0);
  ASSERT_EQ(otherSource.FilterAdd(7, 0x50), 0);

  TVXNetMessage m;
  // Destination 2, source 6, command 0x50. The length 999 and stamp 12345 do not match the data,
  // which shows that the core sets both itself.
  m.Info = {2, 6, 0x50, 0x0010 | kVXFlagTail, 999, 12345};
  m.Data = Bytes("data packet");
  Net.Sink->Receive(m);

  EXPECT_EQ(anySource.Available(), 1u);
  EXPECT_EQ(exact.Available(), 1u);
  EXPECT_EQ(otherCommand.Available(), 0u);
  EXPECT_EQ(otherSource.Available(), 0u);
  EXPECT_EQ(nothing.Available(), 0u);

  TVXMsgInfo a, b;
  ASSERT_EQ(anySource.Open(a), 0);
  ASSERT_EQ(exact.Open(b), 0);
  // Both copies carry the same header, and so the same driver stamp.
  EXPECT_EQ(a, b);
  EXPECT_GT(a.Stamp, 0);
  EXPECT_NE(a.Stamp, 12345);                         // the driver's own stamp
  EXPECT_EQ(a.Length, 11);                           // the data's size, not what the network said
  EXPECT_EQ(a.Flags, 0x0010);                        // no tail: the tail bit is not passed on
  // Each copy is read on its own: exact reads all of it and closes, while anySource still reads
  // its copy from the first byte.
  EXPECT_EQ(exact.ReadAll(100), Bytes("data packet"));
  EXPECT_EQ(exact.Close(), 0);
  EXPECT_EQ(anySource.ReadAll(4), Bytes("data"));
}

// Destination 0 is handed to the network even as a query with ack requested, but nothing waits for
// it. A later reply or failure for its stamp finds no entry and queues nothing.
TEST_F(DriverCoreTest, BroadcastsGoToTheNetworkAndAreNotAwaited) {
  TClient c = Client();
  const int32_t stamp = c.Query(0, 0x60, kVXFlagAckRequested, Bytes("all"));
  ASSERT_GT(stamp, 0);
  ASSERT_EQ(Net.Sent.size(), 1u);
  EXPECT_EQ(LastSent().Message.Info.DestAddr, 0);
  EXPECT_EQ(LastSent().Message.Data, Bytes("all"));
  EXPECT_EQ(Core.Pending(), 0u);
  Net.Sink->Reply(stamp, 3, Bytes("r"));
  Net.Sink->Failed(stamp);
  EXPECT_EQ(c.Available(), 0u);
}

TEST_F(DriverCoreTest, DataBeyondTheLimitFailsAndKeepsNothingOfThatWrite) {
  TClient c = Client();
  ASSERT_EQ(c.Create(5, 2, 1, 0), 0);
  const std::size_t limit = Core.Limits().MaxMessageData;
  // With limit L, L-10 bytes go in first. Then 11 more would make L+1 and fail, 10 more reach
  // exactly L, and after that even one byte fails.
  std::vector<uint8_t> first(limit - 10, 0x11);
  std::size_t written = 99;
  ASSERT_EQ(c.Write(first, &written), 0);
  EXPECT_EQ(written, first.size());
  EXPECT_EQ(c.Write(std::vector<uint8_t>(11, 0x22), &written), EMSGSIZE);
  EXPECT_EQ(written, 0u);
  ASSERT_EQ(c.Write(std::vector<uint8_t>(10, 0x33)), 0);
  EXPECT_EQ(c.Write(std::vector<uint8_t>(1, 0x44)), EMSGSIZE);
  EXPECT_EQ(c.Write({}), 0);  // nothing to write always fits
  // Closing a built message sends it and returns its positive stamp; the sent data holds only the
  // two writes that fit.
  ASSERT_GT(c.Close(), 0);

  auto expected = first;
  expected.insert(expected.end(), 10, 0x33);
  EXPECT_EQ(LastSent().Message.Data, expected);
  EXPECT_EQ(LastSent().Message.Info.Length, static_cast<int32_t>(limit));
}

// Calls that do not fit the handle's state or whose buffers have the wrong size.
TEST_F(DriverCoreTest, CallsOutOfStateOrWithWrongSizesFailWithEinval) {
  using TVXDrvOp::MessageAvailable;
  using TVXDrvOp::MessageClose;
  using TVXDrvOp::MessageCreate;
  using TVXDrvOp::MessageOpen;
  using TVXDrvOp::MessageTailCreate;
  using TVXDrvOp::MessageTailOpen;
  // The state each row puts its handle in before the call: nothing open, a message being built
  // after Create, or an incoming message opened.
  enum TState { None, Building, Reading };
  struct TRow {
    const char* name;
    TState state;
    std::function<int(TClient&)> call;
  };
  // control makes a raw call with any code, and op makes one from an operation. Both pass inSize
  // zero bytes as input and ask for outSize bytes of output.
  auto control = [](uint32_t code, std::size_t inSize, std::size_t outSize) {
    return [=](TClient& c) {
      std::vector<uint8_t> out;
      return c.Control(code, std::vector<uint8_t>(inSize, 0), out, outSize);
    };
  };
  auto op = [](TVXDrvOp o, std::size_t inSize, std::size_t outSize) {
    return [=](TClient& c) {
      std::vector<uint8_t> out;
      return c.Control(VXControlCode(o), std::vector<uint8_t>(inSize, 0), out, outSize);
    };
  };
  std::vector<uint8_t> sink;
  // Every row must fail with EINVAL. The create rows bracket the expected header size by one byte
  // on each side, and the last two use codes that name no known operation or device type.
  const std::vector<TRow> rows = {
      {"write without a message", None, [](TClient& c) { return c.Write(Bytes("x")); }},
      {"write while reading", Reading, [](TClient& c) { return c.Write(Bytes("x")); }},
      {"read without a message", None, [&](TClient& c) { return c.Read(4, sink); }},
      {"read while building", Building, [&](TClient& c) { return c.Read(4, sink); }},
      {"create while building", Building, [&](TClient& c) { return c.Create(5, 2, 1, 0); }},
      {"create while reading", Reading, [&](TClient& c) { return c.Create(5, 2, 1, 0); }},
      {"tail request without a message", None, [](TClient& c) { return c.TailCreate(); }},
      {"tail request while reading", Reading, [](TClient& c) { return c.TailCreate(); }},
      {"open while building", Building, [](TClient& c) { TVXMsgInfo h; return c.Open(h); }},
      {"open while reading", Reading, [](TClient& c) { TVXMsgInfo h; return c.Open(h); }},
      {"tail open without a message", None, [](TClient& c) { TVXMsgInfo h; return c.TailOpen(h); }},
      {"tail open of a message without tail", Reading, [](TClient& c) { TVXMsgInfo h; return c.TailOpen(h); }},
      {"filter while building", Building, [](TClient& c) { return c.FilterAdd(1, 1); }},
      {"create with a short header", None, op(MessageCreate, 23, 0)},
      {"create with a long header", None, op(MessageCreate, 25, 0)},
      {"create without header", None, op(MessageCreate, 0, 0)},
      {"tail request with a short header", Building, op(MessageTailCreate, 20, 0)},
      {"filter without header", None, op(TVXDrvOp::FilterAdd, 0, 0)},
      {"close with a short result buffer", Building, op(MessageClose, 0, 3)},
      {"close with input", None, op(MessageClose, 24, 4)},
      {"open with a short header buffer", None, op(MessageOpen, 0, 23)},
      {"tail open with a short header buffer", Reading, op(MessageTailOpen, 0, 4)},
      {"available with a short result buffer", None, op(MessageAvailable, 0, 2)},
      {"unknown operation", None, control(VXControlCode(static_cast<TVXDrvOp>(24)), 0, 4)},
      {"unknown device type", None, control(0x12340000u | (0xA11u << 2), 24, 0)},
  };
  // Each row opens a fresh handle and receives two messages from device 9 before entering its
  // state. The count checked after Abort then shows whether the failed call consumed anything.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TClient c = Client();
    TVXNetMessage incoming;
    incoming.Info = {2, 9, 0x77, 0, 0, 0};
    incoming.Data = Bytes("in");
    EXPECT_EQ(c.FilterAdd(9, 0x77), 0);
    Net.Sink->Receive(incoming);
    Net.Sink->Receive(incoming);
    // Create and Open here must succeed so that the row's call meets the intended state.
    if (row.state == Building) {
      EXPECT_EQ(c.Create(5, 2, 1, 0), 0);
    }
    if (row.state == Reading) {
      TVXMsgInfo h;
      EXPECT_EQ(c.Open(h), 0);
    }
    EXPECT_EQ(row.call(c), EINVAL);
    // The failed call changed nothing: abort never fails, and the second message is still there.
    EXPECT_EQ(c.Abort(), 0);
    // In the Reading state, Open took one message and Abort consumed it, leaving 1. In the other
    // states, both received messages are still queued.
    EXPECT_EQ(c.Available(), row.state == Reading ? 1u : 2u);
  }
}

// Abort returns 0 with nothing open, drops a built message without sending it, and consumes an
// opened incoming one.
TEST_F(DriverCoreTest, AbortDiscardsWhatIsOpenAndNeverFails) {
  TClient c = Client();
  EXPECT_EQ(c.Abort(), 0);  // nothing open
  ASSERT_EQ(c.Create(5, 2, 1, 0), 0);
  ASSERT_EQ(c.Write(Bytes("gone")), 0);
  EXPECT_EQ(c.Abort(), 0);
  EXPECT_TRUE(Net.Sent.empty());
  // After Abort nothing is being built, so Write is out of state.
  EXPECT_EQ(c.Write(Bytes("x")), EINVAL);

  // An aborted incoming message is consumed.
  ASSERT_EQ(c.FilterAdd(0, 3), 0);
  TVXNetMessage m;
  m.Info = {2, 8, 3, 0, 0, 0};
  Net.Sink->Receive(m);
  TVXMsgInfo h;
  ASSERT_EQ(c.Open(h), 0);
  EXPECT_EQ(c.Abort(), 0);
  EXPECT_EQ(c.Open(h), EAGAIN);
  // Whatever buffers it gets.
  std::vector<uint8_t> out;
  // Abort ignores its buffer sizes: 7 input bytes and 3 output bytes would make other operations
  // fail with EINVAL.
  EXPECT_EQ(c.Control(VXControlCode(TVXDrvOp::MessageAbort), std::vector<uint8_t>(7, 1), out, 3), 0);
  // Closing with nothing open returns 0.
  int32_t result = -1;
  EXPECT_EQ(c.Close(result), 0);
  EXPECT_EQ(result, 0);
}

// The query's data "abc" is only partly read before the tail is opened. The 10 reply bytes, read 4
// at a time, come as 4, 4 and 2, and then as an emptied buffer with result 0.
TEST_F(DriverCoreTest, TailReadsArePartialAndEndWithFewerBytes) {
  TClient c = Client();
  const int32_t stamp = c.Query(5, 1, 0, Bytes("abc"));
  Net.Sink->Reply(stamp, 5, Bytes("0123456789"));
  TVXMsgInfo h, tail;
  ASSERT_EQ(c.Open(h), 0);
  EXPECT_EQ(c.ReadAll(2), Bytes("ab"));  // part of the message's data, then its tail
  ASSERT_EQ(c.TailOpen(tail), 0);
  EXPECT_EQ(tail.Length, 10);
  EXPECT_EQ(c.ReadAll(4), Bytes("0123"));
  EXPECT_EQ(c.ReadAll(4), Bytes("4567"));
  EXPECT_EQ(c.ReadAll(4), Bytes("89"));  // past the end: fewer bytes, no error
  std::vector<uint8_t> more{1};
  EXPECT_EQ(c.Read(4, more), 0);
  EXPECT_TRUE(more.empty());
  // Opening the tail again starts it over.
  ASSERT_EQ(c.TailOpen(tail), 0);
  EXPECT_EQ(c.ReadAll(3), Bytes("012"));
  EXPECT_EQ(c.Close(), 0);
  // After Close nothing is open, so Read is out of state.
  EXPECT_EQ(c.Read(1, more), EINVAL);
}

// Closing the querying handle drops its pending query. A later reply or failure for that stamp
// then reaches nobody, not even a handle that filters on the command from any source.
TEST_F(DriverCoreTest, ClosingAHandleForgetsItsPendingQueries) {
  TClient c = Client();
  TClient other = Client();
  ASSERT_EQ(other.FilterAdd(0, 1), 0);
  const int32_t stamp = c.Query(5, 1, kVXFlagAckRequested, {});
  EXPECT_EQ(Core.Pending(), 1u);
  c.Reset();
  EXPECT_EQ(Core.Pending(), 0u);
  Net.Sink->Reply(stamp, 5, Bytes("late"));
  Net.Sink->Failed(stamp);
  EXPECT_EQ(other.Available(), 0u);
}

// Every message takes its stamp from one counter in the core. The fifty stamps here are all
// positive and distinct.
TEST_F(DriverCoreTest, StampsArePositiveDistinctAndWrapToOne) {
  TClient c = Client();
  std::set<int32_t> seen;
  for (int i = 0; i < 50; ++i) {
    const int32_t s = c.Send(5, 1, 0, {});
    EXPECT_GT(s, 0);
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 50u);

  // SetNextStamp sets the counter directly. 0x7FFFFFFE and 0x7FFFFFFF are handed out, then the
  // counter wraps to 1, never giving 0 or a negative stamp.
  Core.SetNextStamp(0x7FFFFFFE);
  EXPECT_EQ(c.Send(5, 1, 0, {}), 0x7FFFFFFE);
  EXPECT_EQ(c.Send(5, 1, 0, {}), 0x7FFFFFFF);
  EXPECT_EQ(c.Send(5, 1, 0, {}), 1);
  EXPECT_EQ(c.Send(5, 1, 0, {}), 2);

  // A stamp still awaited is not given out again after a wrap.
  Core.SetNextStamp(10);
  // The query stays pending, so stamp 10 is in use when the counter is set back to 10. The next
  // Send skips it and gets 11.
  const int32_t waiting = c.Query(5, 1, 0, {});
  EXPECT_EQ(waiting, 10);
  Core.SetNextStamp(10);
  EXPECT_EQ(c.Send(5, 1, 0, {}), 11);

  // Unsolicited messages take stamps from the same sequence.
  ASSERT_EQ(c.FilterAdd(0, 9), 0);
  TVXNetMessage m;
  m.Info = {2, 5, 9, 0, 0, 0};
  // This incoming message takes 12, the value after the Send's 11.
  Net.Sink->Receive(m);
  TVXMsgInfo h;
  ASSERT_EQ(c.Open(h), 0);
  EXPECT_EQ(h.Stamp, 12);
}

// With no network given, the core fails every message that would wait at once: the query is
// already flagged failed at Open, and a Send without ack queues nothing.
TEST(DriverCoreWithoutNetwork, AwaitedMessagesFailAtOnce) {
  TVXDriverCore core;
  TInProcessDeviceFiles files(core);
  int err = 0;
  TClient c(files.Open("\\\\.\\VX_DRV", err));
  const int32_t stamp = c.Query(5, 1, 0, {});
  ASSERT_GT(stamp, 0);
  TVXMsgInfo h;
  ASSERT_EQ(c.Open(h), 0);
  EXPECT_EQ(h.Stamp, stamp);
  EXPECT_NE(h.Flags & kVXFlagFailed, 0);
  EXPECT_EQ(c.Close(), 0);
  EXPECT_GT(c.Send(5, 1, kVXFlagNoAck, {}), 0);  // nothing to hear of
  EXPECT_EQ(c.Available(), 0u);
}

TEST(DriverCoreLimits, QueueDropsNewerMessagesAndPendingForgetsTheOldest) {
  TFakeNetwork net;
  // MaxQueued 2 bounds each handle's queue, MaxPending 2 bounds waiting queries, and
  // MaxMessageData 8 also cuts incoming reply data.
  TVXDriverCore core(&net, {.MaxMessageData = 8, .MaxQueued = 2, .MaxPending = 2});
  TInProcessDeviceFiles files(core);
  int err = 0;
  TClient c(files.Open("\\\\.\\VX_DRV", err));
  ASSERT_EQ(c.FilterAdd(0, 1), 0);
  for (int i = 0; i < 3; ++i) {
    TVXNetMessage m;
    m.Info = {2, 5, 1, 0, 0, 0};
    m.Data = {static_cast<uint8_t>(i)};
    net.Sink->Receive(m);
  }
  // Queued and Dropped are counted per handle: the third message was dropped, and the first two
  // are kept.
  EXPECT_EQ(core.Queued(c.File().Handle()), 2u);
  EXPECT_EQ(core.Dropped(c.File().Handle()), 1u);
  TVXMsgInfo h;
  ASSERT_EQ(c.Open(h), 0);
  EXPECT_EQ(c.ReadAll(1), std::vector<uint8_t>{0});  // the oldest stays
  ASSERT_EQ(c.Close(), 0);
  ASSERT_EQ(c.Open(h), 0);
  ASSERT_EQ(c.Close(), 0);

  const int32_t s1 = c.Query(5, 1, 0, {});
  const int32_t s2 = c.Query(5, 1, 0, {});
  const int32_t s3 = c.Query(5, 1, 0, {});
  // Sending s3 forgot s1, the oldest, so only s2 and s3 still wait.
  EXPECT_EQ(core.Pending(), 2u);
  // s1 is no longer pending, so its reply is not queued.
  net.Sink->Reply(s1, 5, Bytes("1"));
  EXPECT_EQ(c.Available(), 0u);
  net.Sink->Reply(s3, 5, Bytes("a reply longer than eight"));
  net.Sink->Reply(s2, 5, Bytes("2"));
  EXPECT_EQ(c.Available(), 2u);
  // Replies are queued in arrival order, so the reply to s3 comes first.
  ASSERT_EQ(c.Open(h), 0);
  EXPECT_EQ(h.Stamp, s3);
  TVXMsgInfo tail;
  ASSERT_EQ(c.TailOpen(tail), 0);
  EXPECT_EQ(tail.Length, 8);  // cut to the message size limit
  // The 25-byte reply keeps only its first 8 bytes.
  EXPECT_EQ(c.ReadAll(100), Bytes("a reply "));
}

}  // namespace
}  // namespace elx::vxdrv

namespace elx::vxdrv {
namespace {

using test::Bytes;
using test::TClient;
using test::TFakeNetwork;

// Two programs on one driver, each with its own device files (a client of the core each).
class TwoProgramsTest : public ::testing::Test {
 protected:
  // Limits default to the core's own; ForgetfulTwoProgramsTest passes MaxSent through here.
  explicit TwoProgramsTest(TVXDriverLimits limits = {}) : Core(&Net, limits) {}

  static TClient Open(TInProcessDeviceFiles& files) {
    int err = 0;
    auto file = files.Open("\\\\.\\VX_DRV", err);
    EXPECT_NE(file, nullptr) << err;
    return TClient(std::move(file));
  }
  // A request sent on a handle of its own, closed at once (as a module sends each request).
  int32_t Request(TInProcessDeviceFiles& files, int32_t flags = 0) {
    // The clone is destroyed when Request returns, so the sending handle is closed before any
    // answer arrives. Answers must then be routed by program, not by handle.
    TClient clone = Open(files);
    return clone.Send(4, 16, flags, Bytes("req"));
  }
  // The device at 4 answers the message with that stamp.
  void Answer(int32_t stamp, const std::string& text) {
    // An incoming message from device 4 with command 17 whose InReplyTo names the stamp; with 0 it
    // behaves as a message the device sends on its own.
    TVXNetMessage m;
    m.Info = {2, 4, 17, 0, 0, 0};
    m.Data = Bytes(text);
    m.InReplyTo = stamp;
    Net.Sink->Receive(m);
  }
  // The data of every message waiting on the handle.
  static std::vector<std::string> Drain(TClient& c) {
    // Opens, reads by the header's Length and closes each queued message in turn, stopping at the
    // first Open that fails.
    std::vector<std::string> texts;
    TVXMsgInfo h;
    while (c.Available() > 0 && c.Open(h) == 0) {
      const auto data = c.ReadAll(static_cast<std::size_t>(h.Length));
      texts.emplace_back(data.begin(), data.end());
      c.Close();
    }
    return texts;
  }

  TFakeNetwork Net;
  TVXDriverCore Core;
  // A and B share the path and the core and differ only in their last argument. The tests below
  // show that answers are kept to the program whose files sent the request.
  TInProcessDeviceFiles A{Core, "VX_DRV", 1};
  TInProcessDeviceFiles B{Core, "VX_DRV", 2};
};

// All three handles match (4, 17). Each answer reaches only the handles of the program that asked,
// while the device's own messages reach all three, each queue in arrival order.
TEST_F(TwoProgramsTest, TheDevicesAnswersGoOnlyToTheProgramThatAsked) {
  TClient a = Open(A);
  TClient b = Open(B);
  TClient bAny = Open(B);
  ASSERT_EQ(a.FilterAdd(4, 17), 0);
  ASSERT_EQ(b.FilterAdd(4, 17), 0);     // the same pair as program A's
  ASSERT_EQ(bAny.FilterAdd(0, 17), 0);  // and any source
  std::vector<std::string> wantA, wantB, wantBoth;
  for (int round = 0; round < 50; ++round) {
    const std::string n = std::to_string(round);
    const int32_t fromA = Request(A);
    const int32_t fromB = Request(B);
    // Answered out of order, with a message the device sends on its own in between.
    Answer(fromB, "B" + n);
    Answer(0, "own" + n);
    Answer(fromA, "A" + n);
    wantA.push_back("own" + n);
    wantA.push_back("A" + n);
    wantB.push_back("B" + n);
    wantB.push_back("own" + n);
  }
  EXPECT_EQ(Drain(a), wantA);
  EXPECT_EQ(Drain(b), wantB);
  EXPECT_EQ(Drain(bAny), wantB);
  // No answer so far named a stamp the driver did not send, so none was counted as unrouted. The
  // stray stamp raises that count to 1.
  EXPECT_EQ(Core.Unrouted(), 0u);

  // An answer to a message the driver never sent reaches nobody.
  Answer(0x12345, "stray");
  EXPECT_EQ(a.Available() + b.Available() + bAny.Available(), 0u);
  EXPECT_EQ(Core.Unrouted(), 1u);
}

// The sending clone is closed before the failure. The notice goes to a handle that announced
// device 4, but only within program A, which sent the message.
TEST_F(TwoProgramsTest, TheFailureOfAGoneSendersMessageStaysWithItsProgram) {
  TClient a = Open(A);
  TClient b = Open(B);
  ASSERT_EQ(a.FilterAdd(4, 17), 0);
  ASSERT_EQ(b.FilterAdd(4, 17), 0);
  const int32_t stamp = Request(A, kVXFlagAckRequested);
  Net.Sink->Failed(stamp);
  EXPECT_EQ(a.Available(), 1u);
  EXPECT_EQ(b.Available(), 0u);
}

class ForgetfulTwoProgramsTest : public TwoProgramsTest {
 protected:
  // MaxSent 3 limits how many sent stamps the core remembers for routing answers.
  ForgetfulTwoProgramsTest() : TwoProgramsTest({.MaxSent = 3}) {}
};

TEST_F(ForgetfulTwoProgramsTest, AnAnswerToAForgottenMessageGoesNowhere) {
  TClient a = Open(A);
  ASSERT_EQ(a.FilterAdd(4, 17), 0);
  std::vector<int32_t> stamps;
  // By the fourth request, the stamp of the first is forgotten, so its answer is counted as
  // unrouted while the newest is delivered.
  for (int i = 0; i < 4; ++i) stamps.push_back(Request(A));
  Answer(stamps[0], "too late");
  Answer(stamps[3], "in time");
  EXPECT_EQ(Drain(a), std::vector<std::string>{"in time"});
  EXPECT_EQ(Core.Unrouted(), 1u);
}

TEST(DriverCoreLimits, AQueueHoldsABoundedNumberOfBytes) {
  TFakeNetwork net;
  // Only the byte bound is set: each handle's queue is limited to 8192 bytes, while the other
  // limits keep the core's defaults.
  TVXDriverCore core(&net, {.MaxQueuedBytes = 8192});
  TInProcessDeviceFiles files(core);
  int err = 0;
  TClient reader(files.Open("\\\\.\\VX_DRV", err));
  TClient sleeper(files.Open("\\\\.\\VX_DRV", err));
  ASSERT_EQ(reader.FilterAdd(5, 79), 0);
  ASSERT_EQ(sleeper.FilterAdd(5, 79), 0);
  const auto receive = [&] {
    TVXNetMessage m;
    m.Info = {2, 5, 79, 0, 0, 0};
    m.Data.assign(1000, 7);
    net.Sink->Receive(m);
  };
  // The sleeper never reads: its queue stops at the bound, the reader's goes on.
  std::size_t taken = 0;
  for (int i = 0; i < 100; ++i) {
    receive();
    TVXMsgInfo h;
    ASSERT_EQ(reader.Open(h), 0);
    taken += reader.ReadAll(1000).size();
    ASSERT_EQ(reader.Close(), 0);
  }
  // The reader empties its queue every round, so it takes all 100 messages of 1000 bytes and, as
  // checked below, drops none.
  EXPECT_EQ(taken, 100000u);
  const int s = sleeper.File().Handle();
  EXPECT_LE(core.QueuedBytes(s), 8192u);
  // The sleeper holds at least 5 messages within the byte bound; every other message of the 100 is
  // counted as dropped.
  EXPECT_GE(core.Queued(s), 5u);
  EXPECT_EQ(core.Queued(s) + core.Dropped(s), 100u);
  EXPECT_EQ(core.Dropped(reader.File().Handle()), 0u);
  // Reading makes room again.
  TVXMsgInfo h;
  ASSERT_EQ(sleeper.Open(h), 0);
  ASSERT_EQ(sleeper.Close(), 0);
  // One message was opened and closed, which freed room, so the next one is kept and the drop
  // count does not change.
  const std::size_t dropped = core.Dropped(s);
  receive();
  EXPECT_EQ(core.Dropped(s), dropped);
}

// Stop detaches the files from the core. Each open file becomes lost with EPIPE, and new opens
// fail with ECONNREFUSED until Start attaches another core.
TEST(DriverCoreStop, FilesOfAStoppedDriverAreLostAndNewOnesReachTheNextDriver) {
  TFakeNetwork net;
  auto first = std::make_unique<TVXDriverCore>(&net);
  TInProcessDeviceFiles files(*first);
  int err = 0;
  TClient before(files.Open("\\\\.\\VX_DRV", err));
  ASSERT_EQ(before.FilterAdd(5, 79), 0);
  EXPECT_EQ(before.File().LostError(), 0);

  files.Stop();
  first.reset();  // the old driver may go: no file touches it any more
  EXPECT_EQ(before.File().LostError(), EPIPE);
  EXPECT_EQ(before.FilterAdd(5, 78), EPIPE);
  EXPECT_EQ(files.Open("\\\\.\\VX_DRV", err), nullptr);
  EXPECT_EQ(err, ECONNREFUSED);

  TVXDriverCore second(&net);
  files.Start(second);
  EXPECT_EQ(before.FilterAdd(5, 78), EPIPE);  // a lost file stays lost
  TClient after(files.Open("\\\\.\\VX_DRV", err));
  EXPECT_EQ(after.FilterAdd(5, 79), 0);
  EXPECT_EQ(second.OpenHandles(), 1u);
  before.Reset();
  // Resetting the lost client does not close any handle of the second core.
  EXPECT_EQ(second.OpenHandles(), 1u);
}

}  // namespace
}  // namespace elx::vxdrv
