// The network in one process: the driver core's device files in front of the simulated
// devices, on the virtual clock.
#include <gtest/gtest.h>

#include "sim/InProcessNet.h"
#include "tests/platform/vxdrv/VXDrvTestUtil.h"
#include "tests/sim/SimTestUtil.h"

namespace elx::sim::test {
namespace {

using vxdrv::test::TClient;

// Runs the driver core's device file in front of the simulated devices in one process. SetUp opens
// a client on VX_DRV with the detector's stream off. WaitForMessage calls ProcessEvents until a
// message waits; each call moves the virtual clock, by 1 ms unless SetStep changes that. A reply
// is read by Open, then TailOpen when the tail flag is set, then ReadAll and Close.
class InProcessNet : public ::testing::Test {
 protected:
  void SetUp() override {
    TSimScenario s = DefaultScenario();
    s.Devices[0].Stream = false;
    Net = std::make_unique<TInProcessNet>(s, kStart);
    int err = 0;
    auto file = Net->DeviceFiles().Open("\\\\.\\VX_DRV", err);
    ASSERT_TRUE(file) << err;
    Client = std::make_unique<TClient>(std::move(file));
  }
  // Processes events until a message waits or limit calls were made; the calls made.
  int WaitForMessage(int limit) {
    for (int i = 0; i < limit; ++i) {
      if (Client->Available()) return i;
      Net->ProcessEvents();
    }
    // -1 means no message even after the last call; limit means one arrived on that final call.
    return Client->Available() ? limit : -1;
  }

  std::unique_ptr<TInProcessNet> Net;
  std::unique_ptr<TClient> Client;
};

TEST_F(InProcessNet, IdentificationThroughTheDeviceFile) {
  const int32_t stamp = Client->Query(3, 0xF0, 0x22, {});
  ASSERT_GT(stamp, 0);
  EXPECT_EQ(WaitForMessage(100), 5) << "1 ms per call, the reply after 5 ms";
  EXPECT_EQ(Net->Now(), kStart + 5);
  TVXMsgInfo h;
  ASSERT_EQ(Client->Open(h), 0);
  EXPECT_EQ(h.Stamp, stamp);
  EXPECT_TRUE(h.Flags & kVXFlagTail);
  TVXMsgInfo tail;
  ASSERT_EQ(Client->TailOpen(tail), 0);
  EXPECT_EQ(tail.SrcAddr, 3);
  const std::string id = "KDU 120 UV detector";
  EXPECT_EQ(tail.Length, static_cast<int32_t>(id.size()));
  const auto bytes = Client->ReadAll(100);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), id);
}

// A query to an empty address gives no message for the whole 1000 ms, made of 1000 calls of 1 ms.
TEST_F(InProcessNet, QueryToAnAbsentAddressTimesOut) {
  Client->Query(9, 0xF0, 0x22, {});
  EXPECT_EQ(WaitForMessage(1000), -1);
  EXPECT_EQ(Net->Now(), kStart + 1000);
  EXPECT_EQ(Net->ProcessEventsCalls(), 1000u);
}

// An acknowledged send, flag 0x0001, to an absent address comes back flagged failed, and the core
// keeps nothing pending.
TEST_F(InProcessNet, AcknowledgedMessageToAnAbsentAddressFails) {
  const int32_t stamp = Client->Send(9, 16, 0x0001, {17, 0, 0, 16, 0, 0, 0, 64, 0});
  ASSERT_GT(stamp, 0);
  ASSERT_GE(WaitForMessage(100), 0);
  TVXMsgInfo h;
  ASSERT_EQ(Client->Open(h), 0);
  EXPECT_EQ(h.Stamp, stamp);
  EXPECT_TRUE(h.Flags & kVXFlagFailed);
  EXPECT_EQ(Net->Core().Pending(), 0u);
}

// FilterAdd declares which source and command this handle takes, so the pump's object reply (17)
// and the detector's data (79) reach it. The point bounds over 10 s leave room for the points of a
// chunk not yet sent.
TEST_F(InProcessNet, ObjectRepliesAndDataReachTheHandlesThatAnnouncedThem) {
  ASSERT_EQ(Client->FilterAdd(4, 17), 0);
  ASSERT_EQ(Client->FilterAdd(3, 79), 0);
  Client->Send(4, 16, 0x0001, {17, 0, 0, 16, 0, 0, 0, 64, 0});
  Net->Advance(100);
  EXPECT_EQ(Net->Core().Pending(), 0u) << "the delivery was confirmed";
  TVXMsgInfo h;
  ASSERT_EQ(Client->Open(h), 0);
  EXPECT_EQ(h.SrcAddr, 4);
  EXPECT_EQ(h.Command, 17);
  const auto list = Client->ReadAll(static_cast<std::size_t>(h.Length));
  ASSERT_GE(list.size(), 5u);
  EXPECT_EQ(list[3], 17);
  Client->Close();
  EXPECT_EQ(Client->Available(), 0u);

  EXPECT_EQ(Net->Control("start-stream 3"), "OK");
  Net->Advance(10000);
  std::size_t points = 0;
  while (Client->Available()) {
    ASSERT_EQ(Client->Open(h), 0);
    EXPECT_EQ(h.Command, 79);
    points += Client->ReadAll(static_cast<std::size_t>(h.Length)).size() / 4;
    Client->Close();
  }
  EXPECT_LE(points, 100u);
  EXPECT_GT(points, 60u);
}

// With a 50 ms step, ProcessEvents stops at a due event inside the step (the reply at +5);
// otherwise it moves a full step (+55). A negative Advance leaves the clock alone.
TEST_F(InProcessNet, ProcessEventsGoesToTheNextEventWithinItsStep) {
  Net->SetStep(50);
  Client->Query(3, 0xF0, 0x22, {});
  Net->ProcessEvents();
  EXPECT_EQ(Net->Now(), kStart + 5);
  EXPECT_TRUE(Client->Available());
  Net->ProcessEvents();
  EXPECT_EQ(Net->Now(), kStart + 55);
  Net->Advance(-3);
  EXPECT_EQ(Net->Now(), kStart + 55);
  EXPECT_EQ(Net->Ticks(), Net->Now());
}

// Only the VX_DRV name opens; another returns null with a nonzero error.
TEST_F(InProcessNet, WrongDeviceNameIsNotFound) {
  int err = 0;
  EXPECT_EQ(Net->DeviceFiles().Open("\\\\.\\OTHER", err), nullptr);
  EXPECT_NE(err, 0);
}

}  // namespace
}  // namespace elx::sim::test
