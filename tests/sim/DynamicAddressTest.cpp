// A device without address: it asks for one, answers the question for serial numbers, takes
// the address of a set-address message with its serial number and then answers there.
#include <gtest/gtest.h>

#include "tests/sim/SimTestUtil.h"

namespace elx::sim::test {
namespace {

// Tests a device from dynamic.json that starts at address 0; SetUp turns off its stream. The
// device and the workstation talk through network-control messages, command 127, whose first byte
// selects the request and whose next four bytes hold the serial, lowest byte first, as SetAddress
// builds them. The device keeps asking for an address and answers a serial query. It moves to the
// address that a set-address message with its serial names, after which identification reaches it
// there and its requests stop.
constexpr uint32_t kSerial = 0x00C0FFEE;

// Six bytes: the request byte, the four serial bytes lowest first, then the new address. A
// five-byte message without the address is ignored.
std::vector<uint8_t> SetAddress(uint32_t serial, uint8_t addr) {
  return {0xC1, static_cast<uint8_t>(serial), static_cast<uint8_t>(serial >> 8), static_cast<uint8_t>(serial >> 16),
          static_cast<uint8_t>(serial >> 24), addr};
}

class DynamicAddress : public TSimFixture {
 protected:
  void SetUp() override {
    const auto r = LoadScenarioFile(std::string(ELX_SIM_SCENARIOS) + "/dynamic.json");
    ASSERT_TRUE(r.Ok) << r.Error;
    TSimScenario s = r.Scenario;
    s.Devices[0].Stream = false;
    Build(s);
  }
  // Every network-control message received, from any address.
  std::vector<TDelivery> NetControl() const { return Sink.Received(127); }
};

// The first request leaves at 2000 ms and none before. The third comes at kStart+10000, so the
// requests follow every 4000 ms.
TEST_F(DynamicAddress, AsksForAnAddressUntilItHasOne) {
  Run(1999);
  EXPECT_TRUE(NetControl().empty());
  Run(1);
  const auto sent = NetControl();
  ASSERT_EQ(sent.size(), 1u);
  const auto& m = sent[0].Msg;
  EXPECT_EQ(m.Info.SrcAddr, 0);
  EXPECT_EQ(m.Info.DestAddr, 2);
  EXPECT_EQ(m.Data, (std::vector<uint8_t>{0xC0, 0xEE, 0xFF, 0xC0, 0x00}));
  Run(8000);
  ASSERT_EQ(NetControl().size(), 3u);
  EXPECT_EQ(NetControl()[2].At, kStart + 10000);
}

TEST_F(DynamicAddress, AnswersTheQuestionForSerialNumbers) {
  Send(0, 127, {0xC2}, false, 0x0020);
  Run(10);
  const auto m = NetControl();
  ASSERT_EQ(m.size(), 1u) << "only the device without address answers";
  std::vector<uint8_t> expect{0xC3, 0xEE, 0xFF, 0xC0, 0x00};
  const std::string id = "KDU 130 UV detector";
  expect.insert(expect.end(), id.begin(), id.end());
  EXPECT_EQ(m[0].Msg.Data, expect);
  EXPECT_EQ(m[0].Msg.Info.SrcAddr, 0);
}

// A serial one higher than the device's own is ignored. The correct one moves the device at once,
// before any Run. It then introduces itself from 12 and answers identification there.
TEST_F(DynamicAddress, TakesTheAddressOfItsSetAddressMessage) {
  Query(12);
  Send(0, 127, SetAddress(kSerial + 1, 12), false, 0x0020);  // someone else's
  Run(100);
  EXPECT_EQ(Net->Device(12), nullptr);
  Send(0, 127, SetAddress(kSerial, 12), false, 0x0020);
  ASSERT_NE(Net->Device(12), nullptr);
  Run(10);
  // It introduces itself from its new address.
  const auto m = NetControl();
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.back().Msg.Info.SrcAddr, 12);
  EXPECT_EQ(m.back().Msg.Data[0], 0xC3);
  // Identification at the new address; no more address requests.
  const int32_t stamp = Query(12);
  Run(20000);
  const auto replies = Sink.Of(TDelivery::Reply);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].Stamp, stamp);
  EXPECT_EQ(std::string(replies[0].Data.begin(), replies[0].Data.end()), "KDU 130 UV detector");
  for (const auto& d : NetControl()) EXPECT_NE(d.Msg.Data[0], 0xC0);
  EXPECT_EQ(Net->Control("list").find("0 detector"), std::string::npos);
}

// Address 4 is the pump's, 2 the workstation's and 0 is refused too, and a message without the
// address byte is ignored. The device stays at 0 and keeps asking.
TEST_F(DynamicAddress, RefusesAnAddressInUse) {
  Send(0, 127, SetAddress(kSerial, 4), false, 0x0020);
  Send(0, 127, SetAddress(kSerial, 2), false, 0x0020);  // the workstation's
  Send(0, 127, SetAddress(kSerial, 0), false, 0x0020);
  Send(0, 127, {0xC1, 0xEE, 0xFF, 0xC0, 0x00}, false, 0x0020);  // no address byte
  EXPECT_EQ(Net->DeviceAt(2).Addr(), 0);
  EXPECT_TRUE(Logged("another device answers there"));
  EXPECT_TRUE(Logged("message of 5 bytes ignored"));
  Run(2000);
  EXPECT_EQ(NetControl().size(), 1u) << "still asking";
}

// The message also works when sent to the device's current address, here 20, instead of 0.
TEST_F(DynamicAddress, SetAddressSentDirectlyWorksToo) {
  Send(0, 127, SetAddress(kSerial, 20), false, 0x0020);
  Send(20, 127, SetAddress(kSerial, 21), false, 0x0020);
  EXPECT_EQ(Net->Device(20), nullptr);
  ASSERT_NE(Net->Device(21), nullptr);
  EXPECT_EQ(Net->Device(21)->Serial(), kSerial);
}

// A device with a fixed address ignores set-address even with its own serial.
TEST_F(DynamicAddress, FixedDevicesIgnoreSetAddress) {
  const uint32_t serial = Net->Device(4)->Serial();
  Send(0, 127, SetAddress(serial, 30), false, 0x0020);
  EXPECT_EQ(Net->Device(30), nullptr);
  EXPECT_NE(Net->Device(4), nullptr);
}

}  // namespace
}  // namespace elx::sim::test
