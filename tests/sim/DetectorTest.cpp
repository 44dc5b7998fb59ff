// The detector's data stream: chunks of varying size at the point period, the signal with its
// peaks after the start event, and the start event itself.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <set>

#include "tests/sim/SimTestUtil.h"

namespace elx::sim::test {
namespace {

// Tests the simulated detector's data messages, command 79, which carry four bytes per point, and
// its start event, command 78. Each test builds its own scenario from JSON. Points joins the
// floats of the data messages in the sink's log, starting at a given index. IndexOfMark finds the
// first start event from an address, so passing its result to Points gives only the stream after
// the start event. Times are checked on the virtual clock through each delivery's At, counted from
// kStart.
class Detector : public TSimFixture {
 protected:
  // The points of all data messages received since index since, in order.
  std::vector<float> Points(std::size_t since = 0) const {
    std::vector<float> p;
    for (std::size_t i = since; i < Sink.Log.size(); ++i) {
      const auto& d = Sink.Log[i];
      // Only received messages with command 79 count; start events and replies in the same log are
      // skipped.
      if (d.Kind == TDelivery::Receive && d.Msg.Info.Command == 79) {
        const auto f = Floats(d.Msg.Data);
        p.insert(p.end(), f.begin(), f.end());
      }
    }
    return p;
  }
  // Returns the log size when no start event from that address was received; tests compare against
  // the log size to assert that none came.
  std::size_t IndexOfMark(int from) const {
    for (std::size_t i = 0; i < Sink.Log.size(); ++i)
      if (Sink.Log[i].Kind == TDelivery::Receive && Sink.Log[i].Msg.Info.Command == 78 && Sink.Log[i].Msg.Info.SrcAddr == from)
        return i;
    return Sink.Log.size();
  }
};

// With a 40 ms period, a chunk arrives at kStart plus 40 ms times all points sent so far, its own
// included; chunks of 5 and then 7 points arrive at kStart+200 and kStart+480. In 20000 ms, 500
// points fall due, so the total is at most 500 and more than 483, since the last chunk is at most
// 17 points short.
TEST_F(Detector, ChunksOfVaryingSizeArriveWhenTheirLastPointIsDue) {
  Build(R"({"devices":[{"addr":3,"id":"KDU","period":40,"chunk_min":3,"chunk_max":17,"baseline":1}]})");
  Run(20000);
  const auto msgs = Sink.Received(79, 3);
  ASSERT_GT(msgs.size(), 20u);
  std::set<std::size_t> sizes;
  std::size_t points = 0;
  for (const auto& m : msgs) {
    ASSERT_EQ(m.Msg.Data.size() % 4, 0u);
    const std::size_t n = m.Msg.Data.size() / 4;
    EXPECT_GE(n, 3u);
    EXPECT_LE(n, 17u);
    EXPECT_EQ(m.Msg.Info.Length, static_cast<int32_t>(m.Msg.Data.size()));
    sizes.insert(n);
    points += n;
    EXPECT_EQ(m.At, kStart + static_cast<int64_t>(points) * 40) << "a chunk leaves with its last point";
  }
  EXPECT_GT(sizes.size(), 5u) << "chunk sizes vary";
  EXPECT_LE(points, 500u);
  EXPECT_GT(points, 500u - 17);
  for (float v : Points()) EXPECT_EQ(v, 1.0f);
}

// Rebuilding with the same seed must reproduce every point. Clearing the log between builds keeps
// Points from mixing the runs. Seed 8 must give a different stream.
TEST_F(Detector, StreamIsTheSameForTheSameSeed) {
  const std::string s = R"({"seed":7,"devices":[{"addr":3,"id":"KDU","noise":0.01}]})";
  Build(s);
  Run(10000);
  const auto first = Points();
  Sink.Log.clear();
  Build(s);
  Run(10000);
  EXPECT_EQ(Points(), first);
  Sink.Log.clear();
  Build(R"({"seed":8,"devices":[{"addr":3,"id":"KDU","noise":0.01}]})");
  Run(10000);
  EXPECT_NE(Points(), first);
}

// A 10 ms period over 40 s gives about 4000 points. The mean and the standard deviation (divided
// by n) must lie within 0.002 of the baseline and the noise.
TEST_F(Detector, NoiseHasItsStandardDeviation) {
  Build(R"({"devices":[{"addr":3,"id":"KDU","period":10,"baseline":0.5,"noise":0.02}]})");
  Run(40000);
  const auto p = Points();
  ASSERT_GT(p.size(), 3000u);
  const double mean = std::accumulate(p.begin(), p.end(), 0.0) / static_cast<double>(p.size());
  double var = 0;
  for (float v : p) var += (v - mean) * (v - mean);
  const double sd = std::sqrt(var / static_cast<double>(p.size()));
  EXPECT_NEAR(mean, 0.5, 0.002);
  EXPECT_NEAR(sd, 0.02, 0.002);
}

// No start event is sent during the first 30 s, so every point then equals the baseline 0.1.
TEST_F(Detector, PeaksAtTheirTimesAfterTheStartEvent) {
  Build(R"({"devices":[{"addr":3,"id":"KDU","period":50,"baseline":0.1,
            "peaks":[{"time":5,"height":2,"width":0.5},{"time":12.5,"height":1,"width":1}]}]})");
  Run(30000);
  for (float v : Points()) EXPECT_FLOAT_EQ(v, 0.1f) << "no peak before a start event";
  const int64_t injected = Net->Now();
  const std::size_t since = Sink.Log.size();
  EXPECT_EQ(Net->Control("inject 3"), "OK");
  Run(20000);
  const std::size_t mark = IndexOfMark(3);
  ASSERT_LT(mark, Sink.Log.size());
  EXPECT_EQ(Sink.Log[mark].At, injected);
  EXPECT_TRUE(Sink.Log[mark].Msg.Data.empty());
  // Point j after the start event is at j x 50 ms, as an acquisition counts its time.
  const auto p = Points(mark);
  ASSERT_GE(p.size(), 360u);
  // Point j, counted from 1, lies j times 0.05 s after the start event, so the point at t seconds
  // has index round(t/0.05)-1; for example 5.0 s is index 99.
  auto at = [&](double seconds) { return p[static_cast<std::size_t>(std::lround(seconds / 0.05)) - 1]; };
  // At its own time a peak adds its full height to the baseline: 0.1+2 at 5 s and 0.1+1 at 12.5 s.
  EXPECT_FLOAT_EQ(at(5.0), 2.1f);
  EXPECT_FLOAT_EQ(at(12.5), 1.1f);
  // The expected values follow height times exp(-0.5((t-time)/width)^2). At 5.5 s the first peak
  // is one width away, giving 2exp(-0.5). At 9 s the first peak is 8 widths away, hence 64, and
  // the second 3.5 widths away.
  EXPECT_NEAR(at(5.5), 0.1 + 2 * std::exp(-0.5), 1e-6);
  EXPECT_NEAR(at(9.0), 0.1 + 2 * std::exp(-0.5 * 64) + std::exp(-0.5 * 3.5 * 3.5), 1e-6);
  EXPECT_GT(at(5.0), at(4.95));
  EXPECT_GT(at(5.0), at(5.05));
  // The points before the start event left before it.
  for (std::size_t i = since; i < mark; ++i) EXPECT_LE(Sink.Log[i].At, injected);
}

// The INJECT write goes to the autosampler. It reports status 2 through 5999 ms and 0 afterwards,
// and the detector's start event comes exactly 6000 ms after the write.
TEST_F(Detector, AutosamplerInjectionStartsTheRun) {
  Build(DefaultScenario());
  const uint16_t inject = IdOf(5, "INJECT");
  Run(1000);
  const int64_t written = Net->Now();
  Request(5, TRequest().Words({inject, 0}));
  // Nothing in the loop: the sampler prepares (5 s) and injects (1 s) before the start event.
  Run(5999);
  EXPECT_EQ(IndexOfMark(3), Sink.Log.size());
  EXPECT_EQ(ReadS2(5, IdOf(5, "STATUS")), 2);
  Run(100);
  const std::size_t mark = IndexOfMark(3);
  ASSERT_LT(mark, Sink.Log.size());
  EXPECT_EQ(Sink.Log[mark].At, written + 6000);
  EXPECT_EQ(IndexOfMark(5), Sink.Log.size()) << "the sampler itself sends no mark by default";
  EXPECT_EQ(ReadS2(5, IdOf(5, "STATUS")), 0);
}

// Ten single-point chunks in the first second match the 100 ms period. After the request sets
// ADCSAMPPER to 250, the period counts on from the point at kStart+1000. The next four points
// therefore come at 1250, 1500, 1750 and 2000, and ADCSAMPPER then reads 250.
TEST_F(Detector, PeriodFollowsADCSAMPPER) {
  Build(R"({"devices":[{"addr":3,"id":"KDU","period":100,"chunk_min":1,"chunk_max":1}]})");
  Run(1000);
  EXPECT_EQ(Sink.Received(79).size(), 10u);
  Request(3, TRequest().Words({IdOf(3, "ADCSAMPPER"), 250, 20, IdOf(3, "ADCSAMPPER"), 0}));
  const std::size_t since = Sink.Log.size();
  Run(1000);
  std::vector<int64_t> times;
  for (std::size_t i = since; i < Sink.Log.size(); ++i)
    if (Sink.Log[i].Msg.Info.Command == 79) times.push_back(Sink.Log[i].At);
  EXPECT_EQ(times, (std::vector<int64_t>{kStart + 1250, kStart + 1500, kStart + 1750, kStart + 2000}));
  EXPECT_EQ(ReadU2(3, IdOf(3, "ADCSAMPPER")), 250);
}

// After stop-stream no data arrives and nothing is scheduled, so NextEventTime is empty.
// start-stream schedules data again.
TEST_F(Detector, StopAndStartStream) {
  Build(R"({"devices":[{"addr":3,"id":"KDU"}]})");
  Run(5000);
  EXPECT_EQ(Net->Control("stop-stream 3"), "OK");
  const std::size_t count = Sink.Received(79).size();
  Run(60000);
  EXPECT_EQ(Sink.Received(79).size(), count);
  EXPECT_EQ(Net->NextEventTime(), std::nullopt);
  EXPECT_EQ(Net->Control("start-stream 3"), "OK");
  Run(5000);
  EXPECT_GT(Sink.Received(79).size(), count);
}

// stream:false keeps data out of the log. ZERO takes the signal from 0.75 to 0 and sets status 1;
// LAMP returns status to 0; MARK sends one start event. status 3 STATUS -5 forces the status from
// the control side, and ERRCLR clears it to 0.
TEST_F(Detector, ZeroLampStatusAndMark) {
  Build(R"({"devices":[{"addr":3,"id":"KDU","baseline":0.75,"stream":false}]})");
  const uint16_t signal = IdOf(3, "SIGNAL");
  EXPECT_EQ(ReadF4(3, signal), 0.75f);
  Request(3, TRequest().Words({IdOf(3, "ZERO"), 0}));
  Run(10);
  EXPECT_EQ(ReadF4(3, signal), 0.0f);
  EXPECT_EQ(ReadS2(3, IdOf(3, "STATUS")), 1);
  Request(3, TRequest().Words({IdOf(3, "LAMP"), 0, 0}));
  Run(10);
  EXPECT_EQ(ReadS2(3, IdOf(3, "STATUS")), 0);
  Request(3, TRequest().Words({IdOf(3, "MARK"), 0}));
  Run(10);
  EXPECT_EQ(Sink.Received(78, 3).size(), 1u);
  EXPECT_EQ(Net->Control("status 3 STATUS -5"), "OK");
  EXPECT_EQ(ReadS2(3, IdOf(3, "STATUS")), -5);
  Request(3, TRequest().Words({IdOf(3, "ERRCLR"), 0}));
  Run(10);
  EXPECT_EQ(ReadS2(3, IdOf(3, "STATUS")), 0);
}

}  // namespace
}  // namespace elx::sim::test
