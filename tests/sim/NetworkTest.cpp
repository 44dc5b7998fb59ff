// The network's delivery rules: identification, latency, absent, silenced and lossy devices,
// broadcasts, the workstation address replies go to, and damaged replies.
#include <gtest/gtest.h>

#include <set>

#include "tests/sim/SimTestUtil.h"

namespace elx::sim::test {
namespace {

// Tests the delivery rules of the simulated network. Query, Send and Request put messages on the
// network, and Run advances the virtual clock. Sink records each delivery as a reply, a failure or
// a received message, with its time, stamp and source. Most tests use the default scenario with
// devices at 3, 4 and 5 and a 5 ms latency. They stop the detector's stream where its data would
// fill the log.
class Network : public TSimFixture {
 protected:
  void SetUp() override { Build(DefaultScenario()); }
};

// At 4 ms the log is still empty; the reply comes exactly at kStart+5.
TEST_F(Network, IdentificationIsTheReplyAfterTheLatency) {
  const int32_t stamp = Query(3);
  Run(4);
  EXPECT_TRUE(Sink.Log.empty()) << "the reply must wait for the 5 ms latency";
  Run(1);
  ASSERT_EQ(Sink.Log.size(), 1u);
  const auto& r = Sink.Log[0];
  EXPECT_EQ(r.Kind, TDelivery::Reply);
  EXPECT_EQ(r.Stamp, stamp);
  EXPECT_EQ(r.From, 3);
  EXPECT_EQ(r.At, kStart + 5);
  EXPECT_EQ(std::string(r.Data.begin(), r.Data.end()), "KDU 120 UV detector");
}

// With zero latency the reply is due at kStart, but it still waits for a Run.
TEST_F(Network, NoReplyBeforeAdvanceEvenWithoutLatency) {
  EXPECT_EQ(Net->Control("latency 0"), "OK");
  Query(4);
  EXPECT_TRUE(Sink.Log.empty());
  EXPECT_EQ(Net->NextEventTime(), std::optional<int64_t>(kStart));
  Run(0);
  ASSERT_EQ(Sink.Of(TDelivery::Reply).size(), 1u);
  EXPECT_EQ(Sink.Of(TDelivery::Reply)[0].From, 4);
}

// With the autosampler's latency at 40 ms, the pump answers within 39 ms and the autosampler only
// at kStart+40.
TEST_F(Network, PerDeviceLatency) {
  EXPECT_EQ(Net->Control("latency 5 40"), "OK");
  Query(5);
  Query(4);
  Run(39);
  ASSERT_EQ(Sink.Of(TDelivery::Reply).size(), 1u);
  EXPECT_EQ(Sink.Of(TDelivery::Reply)[0].From, 4);
  Run(1);
  ASSERT_EQ(Sink.Of(TDelivery::Reply).size(), 2u);
  EXPECT_EQ(Sink.Of(TDelivery::Reply)[1].From, 5);
  EXPECT_EQ(Sink.Of(TDelivery::Reply)[1].At, kStart + 40);
}

// Of four messages to an absent address, only the two flagged 0x0001 fail, the first at kStart+5.
// The plain query and the 0x0020 send produce nothing.
TEST_F(Network, AbsentAddress) {
  Query(9);                                  // a query without acknowledgement: times out
  const int32_t acked = Query(9, 0xF0, 0x0001);  // acknowledged: fails
  const int32_t message = Send(9, 16, TRequest().Words({16, 0, 64}).Data(), false, 0x0001);
  Send(9, 16, TRequest().Words({16, 0, 64}).Data(), false, 0x0020);  // not acknowledged: nothing
  Run(1000);
  const auto failed = Sink.Of(TDelivery::Failed);
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[0].Stamp, acked);
  EXPECT_EQ(failed[1].Stamp, message);
  EXPECT_EQ(failed[0].At, kStart + 5);
  EXPECT_TRUE(Sink.Of(TDelivery::Reply).empty());
}

// The acknowledged write to the pump is confirmed by an empty reply with its stamp after the 20 ms
// latency. The 0x0020 write and the acknowledged broadcast get no delivery.
TEST_F(Network, DeliveredAcknowledgedMessagesAreConfirmed) {
  Net->Control("stop-stream 3");
  Net->Control("latency 4 20");
  const int32_t acked = Send(4, 16, TRequest().Words({IdOf(4, "FLOW"), 500, 0}).Data(), false, 0x0001);
  Send(4, 16, TRequest().Words({IdOf(4, "FLOW"), 600, 0}).Data(), false, 0x0020);
  Send(0, 16, TRequest().Words({16, 0, 64}).Data(), false, 0x0001);  // broadcast: never
  Run(19);
  EXPECT_TRUE(Sink.Log.empty());
  Run(1);
  ASSERT_EQ(Sink.Log.size(), 1u);
  EXPECT_EQ(Sink.Log[0].Kind, TDelivery::Reply);
  EXPECT_EQ(Sink.Log[0].Stamp, acked);
  EXPECT_EQ(Sink.Log[0].From, 4);
  EXPECT_TRUE(Sink.Log[0].Data.empty());
  Run(1000);
  EXPECT_EQ(Sink.Log.size(), 1u);
}

// While silenced, the pump gives the query nothing and the acknowledged send fails. After wake it
// answers again.
TEST_F(Network, SilencedDeviceIsAbsentUntilWoken) {
  Net->Control("stop-stream 3");
  EXPECT_EQ(Net->Control("silence 4"), "OK");
  Query(4);
  const int32_t acked = Send(4, 16, TRequest().Words({20, 33, 0}).Data(), false, 0x0001);
  Run(100);
  ASSERT_EQ(Sink.Log.size(), 1u);
  EXPECT_EQ(Sink.Log[0].Kind, TDelivery::Failed);
  EXPECT_EQ(Sink.Log[0].Stamp, acked);

  EXPECT_EQ(Net->Control("wake 4"), "OK");
  const int32_t stamp = Query(4);
  Run(100);
  ASSERT_EQ(Sink.Of(TDelivery::Reply).size(), 1u);
  EXPECT_EQ(Sink.Of(TDelivery::Reply)[0].Stamp, stamp);
}

// Silencing the pump before its 5 ms reply is due loses that reply.
TEST_F(Network, ReplyInFlightIsLostWhenTheDeviceFallsSilent) {
  Query(4);
  Net->Control("silence 4");
  Run(100);
  EXPECT_TRUE(Sink.Of(TDelivery::Reply).empty());
}

TEST_F(Network, SilencedDetectorStreamsNothing) {
  Net->Control("silence 3");
  Run(10000);
  EXPECT_TRUE(Sink.Received(79).empty());
  Net->Control("wake 3");
  Run(10000);
  EXPECT_FALSE(Sink.Received(79).empty());
}

// Each run builds a fresh network and sink and sends 400 queries to the pump, 10 ms apart, with
// drop 0.5. With the request and the reply each kept half the time, about 100 come back; 50 to 150
// leaves room for chance.
TEST_F(Network, DropLosesAShareOfTheTrafficDeterministically) {
  auto answered = [](int64_t seedShift) {
    TSimScenario s = DefaultScenario();
    s.Seed += static_cast<uint64_t>(seedShift);
    const TSimNetwork* view = nullptr;
    TRecordingSink sink(view);
    TSimNetwork net(s, kStart);
    view = &net;
    net.SetSink(&sink);
    net.Control("stop-stream 3");
    net.Control("drop 4 0.5");
    std::set<int32_t> got;
    for (int32_t i = 1; i <= 400; ++i) {
      vxdrv::TVXNetMessage m;
      m.Info = {4, 2, 0xF0, 0x22, 0, i};
      net.Transmit(m, true);
      // This Advance takes an absolute time, so Now plus 10 moves the clock 10 ms.
      net.Advance(net.Now() + 10);
    }
    for (const auto& d : sink.Log)
      if (d.Kind == TDelivery::Reply) got.insert(d.Stamp);
    return got;
  };
  const auto a = answered(0), b = answered(0), c = answered(1);
  EXPECT_EQ(a, b) << "the same seed loses the same messages";
  EXPECT_NE(a, c);
  // Request and reply are each lost with probability 0.5: about a quarter comes back.
  EXPECT_GT(a.size(), 50u);
  EXPECT_LT(a.size(), 150u);
}

// With drop 1 nothing reaches the autosampler, so the acknowledged send fails.
TEST_F(Network, DropOfEverythingFailsAcknowledgedMessages) {
  Net->Control("stop-stream 3");
  Net->Control("drop 5 1");
  const int32_t stamp = Send(5, 16, TRequest().Words({16, 0, 64}).Data(), false, 0x0001);
  Run(100);
  ASSERT_EQ(Sink.Log.size(), 1u);
  EXPECT_EQ(Sink.Log[0].Kind, TDelivery::Failed);
  EXPECT_EQ(Sink.Log[0].Stamp, stamp);
}

// Messages to address 0 are broadcasts: the query and the acknowledged send get no reply or
// failure, and the pump's FLOW stays 1.0.
TEST_F(Network, BroadcastReachesEveryDeviceAndIsNeverAnsweredAsAQuery) {
  Net->Control("stop-stream 3");
  Query(0);
  Send(0, 0xF0, {}, true, 0x0001);
  // A write of FLOW and VALUE broadcast as object requests is not taken by anyone.
  Send(0, 16, TRequest().Words({32, 1000}).Data(), false, 0x0001);
  Run(1000);
  EXPECT_TRUE(Sink.Log.empty());
  EXPECT_EQ(Net->Device(4)->Read("FLOW"), 1.0);
}

// A request delay of 1000000 keeps the three devices' own address requests out of the 10 ms run.
// The broadcast serial query then gets one answer from each device.
TEST_F(Network, BroadcastNetControlReachesEveryDevice) {
  TSimScenario s;
  for (int i = 0; i < 3; ++i) {
    TSimDeviceConfig d;
    d.Id = "DYN " + std::to_string(i);
    d.Model = TSimModel::Dynamic;
    d.RequestDelay = 1000000;
    s.Devices.push_back(d);
  }
  Build(s);
  Send(0, 127, {0xC2}, false, 0x0020);
  Run(10);
  EXPECT_EQ(Sink.Received(127).size(), 3u);
}

// Each reply goes to the address that asked: the pump's to the default 2, the autosampler's to 9.
TEST_F(Network, DevicesSendToTheWorkstationThatAskedThem) {
  Net->Control("stop-stream 3");
  Request(4, TRequest().Words({16, 0, 64}));
  Request(5, TRequest().Words({16, 0, 64}), 9);
  Run(100);
  ASSERT_EQ(Sink.Received(17).size(), 2u);
  EXPECT_EQ(Sink.Received(17, 4)[0].Msg.Info.DestAddr, 2);
  EXPECT_EQ(Sink.Received(17, 5)[0].Msg.Info.DestAddr, 9);
  // The detector's data goes to the last requester as well.
  Request(3, TRequest().Words({16, 0, 64}), 7);
  Net->Control("start-stream 3");
  Run(10000);
  ASSERT_FALSE(Sink.Received(79).empty());
  EXPECT_EQ(Sink.Received(79).back().Msg.Info.DestAddr, 7);
  EXPECT_EQ(Sink.Received(79).back().Msg.Info.SrcAddr, 3);
}

// corrupt 4 2 damages the pump's next two replies; the third arrives intact, and the damage is
// logged.
TEST_F(Network, CorruptDamagesTheNextReplies) {
  EXPECT_EQ(Net->Control("corrupt 4 2"), "OK");
  const std::string id = "KPU 7120 gradient pump";
  for (int i = 0; i < 3; ++i) Query(4);
  Run(100);
  const auto r = Sink.Of(TDelivery::Reply);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_NE(std::string(r[0].Data.begin(), r[0].Data.end()), id);
  EXPECT_NE(std::string(r[1].Data.begin(), r[1].Data.end()), id);
  EXPECT_EQ(std::string(r[2].Data.begin(), r[2].Data.end()), id);
  EXPECT_TRUE(Logged("corrupted"));
}

// With the stream off and nothing queued, nothing is scheduled. A query schedules its reply at +5,
// and the schedule empties once the reply is delivered.
TEST_F(Network, NextEventTimeFollowsTheWork) {
  TSimScenario s = DefaultScenario();
  s.Devices.resize(2);  // detector and pump
  s.Devices[0].Stream = false;
  Build(s);
  EXPECT_EQ(Net->NextEventTime(), std::nullopt);
  Query(4);
  EXPECT_EQ(Net->NextEventTime(), std::optional<int64_t>(kStart + 5));
  Run(5);
  EXPECT_EQ(Net->NextEventTime(), std::nullopt);
  Net->Control("start-stream 3");
  ASSERT_TRUE(Net->NextEventTime());
  EXPECT_GT(*Net->NextEventTime(), Net->Now());
}

// Advancing to a time before Now leaves the clock at kStart+1000.
TEST_F(Network, TimeDoesNotGoBack) {
  Run(1000);
  Net->Advance(kStart);
  EXPECT_EQ(Net->Now(), kStart + 1000);
}

// Moving the pump to address 3 puts two devices there, so the constructor throws
// std::invalid_argument.
TEST_F(Network, InvalidScenarioIsRefusedByTheConstructor) {
  TSimScenario s = DefaultScenario();
  s.Devices[1].Addr = 3;
  EXPECT_THROW(TSimNetwork(s, kStart), std::invalid_argument);
}

}  // namespace
}  // namespace elx::sim::test
