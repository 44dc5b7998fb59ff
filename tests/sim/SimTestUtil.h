#pragma once
// Helpers of the simulated network's tests: a sink that records what the network delivers and
// when, request builders and reply readers written independently of the simulator's own codec.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/vxdrv/DriverCore.h"
#include "sim/SimNetwork.h"

namespace elx::sim::test {

using vxdrv::TVXNetMessage;

// Far from 0, as every simulated clock of the tests.
inline constexpr int64_t kStart = 5'000'000'000;

struct TDelivery {
  enum TKind { Receive, Reply, Failed } Kind;
  int64_t At = 0;
  TVXNetMessage Msg;           // Receive
  int32_t Stamp = 0;           // Reply, Failed
  int32_t From = 0;            // Reply
  std::vector<uint8_t> Data;   // Reply
};

class TRecordingSink : public vxdrv::IVXNetworkSink {
 public:
  explicit TRecordingSink(const TSimNetwork*& net) : FNet(net) {}
  void Receive(const TVXNetMessage& m) override { Log.push_back({TDelivery::Receive, FNet->Now(), m}); }
  void Reply(int32_t stamp, int32_t from, std::span<const uint8_t> data) override {
    Log.push_back({TDelivery::Reply, FNet->Now(), {}, stamp, from, {data.begin(), data.end()}});
  }
  void Failed(int32_t stamp) override { Log.push_back({TDelivery::Failed, FNet->Now(), {}, stamp}); }

  std::vector<TDelivery> Log;

  std::vector<TDelivery> Received(int command, int from = -1) const {
    std::vector<TDelivery> r;
    for (const auto& d : Log)
      if (d.Kind == TDelivery::Receive && d.Msg.Info.Command == command && (from < 0 || d.Msg.Info.SrcAddr == from))
        r.push_back(d);
    return r;
  }
  std::vector<TDelivery> Of(TDelivery::TKind kind) const {
    std::vector<TDelivery> r;
    for (const auto& d : Log)
      if (d.Kind == kind) r.push_back(d);
    return r;
  }

 private:
  const TSimNetwork*& FNet;
};

// Bytes of an object-interface request: reply command, two zero bytes, then what is added.
class TRequest {
 public:
  explicit TRequest(uint8_t replyCommand = 17) : FData{replyCommand, 0, 0} {}
  TRequest& W(uint16_t w) {
    FData.push_back(static_cast<uint8_t>(w));
    FData.push_back(static_cast<uint8_t>(w >> 8));
    return *this;
  }
  TRequest& Words(std::initializer_list<uint16_t> ws) {
    for (auto w : ws) W(w);
    return *this;
  }
  TRequest& F(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return W(static_cast<uint16_t>(b)).W(static_cast<uint16_t>(b >> 16));
  }
  TRequest& S4(int32_t v) { return W(static_cast<uint16_t>(v)).W(static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16)); }
  TRequest& Bytes(std::initializer_list<uint8_t> bs) {
    FData.insert(FData.end(), bs);
    return *this;
  }
  std::vector<uint8_t> Data() const { return FData; }

 private:
  std::vector<uint8_t> FData;
};

inline uint16_t Word(const std::vector<uint8_t>& d, std::size_t at) {
  return static_cast<uint16_t>(d.at(at) | (d.at(at + 1) << 8));
}
inline float FloatAt(const std::vector<uint8_t>& d, std::size_t at) {
  uint32_t b = 0;
  for (int i = 0; i < 4; ++i) b |= static_cast<uint32_t>(d.at(at + i)) << (8 * i);
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}
inline std::vector<float> Floats(const std::vector<uint8_t>& d) {
  std::vector<float> r;
  for (std::size_t i = 0; i + 4 <= d.size(); i += 4) r.push_back(FloatAt(d, i));
  return r;
}

// A description reply read by hand: id, a skipped byte, name and descriptor as length + bytes.
struct TDescription {
  uint16_t Id = 0;
  std::string Name, Type;
};
inline TDescription ReadDescription(const std::vector<uint8_t>& d) {
  TDescription r;
  r.Id = Word(d, 5);
  std::size_t at = 9;  // after the id (5, 6), the skipped byte (7) and the name's length (8)
  const std::size_t n = d.at(8);
  r.Name.assign(d.begin() + static_cast<std::ptrdiff_t>(at), d.begin() + static_cast<std::ptrdiff_t>(at + n));
  at += n;
  const std::size_t m = d.at(at);
  r.Type.assign(d.begin() + static_cast<std::ptrdiff_t>(at + 1), d.begin() + static_cast<std::ptrdiff_t>(at + 1 + m));
  return r;
}

// A network of a scenario with a recording sink, and the usual steps of a test.
class TSimFixture : public ::testing::Test {
 protected:
  void Build(TSimScenario scenario) {
    Net = std::make_unique<TSimNetwork>(std::move(scenario), kStart);
    NetView = Net.get();
    Net->SetSink(&Sink);
    Net->SetLog([this](std::string_view l) { LogLines.emplace_back(l); });
  }
  void Build(const std::string& json) {
    const auto r = ParseScenario(json, "test");
    ASSERT_TRUE(r.Ok) << r.Error;
    Build(r.Scenario);
  }
  // Runs the network for ms milliseconds more.
  void Run(int64_t ms) { Net->Advance(Net->Now() + ms); }

  int32_t Send(int dest, int command, std::vector<uint8_t> data, bool query = false, int flags = 0, int src = 2) {
    TVXNetMessage m;
    m.Info.DestAddr = dest;
    m.Info.SrcAddr = src;
    m.Info.Command = command;
    m.Info.Flags = flags;
    m.Info.Length = static_cast<int32_t>(data.size());
    m.Info.Stamp = ++FStamp;
    m.Data = std::move(data);
    Net->Transmit(m, query);
    return m.Info.Stamp;
  }
  int32_t Query(int dest, int command = 0xF0, int flags = 0x22) { return Send(dest, command, {}, true, flags); }
  void Request(int dest, const TRequest& r, int src = 2) { Send(dest, 16, r.Data(), false, 0x0001, src); }

  // The object-interface replies (command 17) from a device that arrived since index from.
  std::vector<std::vector<uint8_t>> Replies(int from, std::size_t since = 0) const {
    std::vector<std::vector<uint8_t>> r;
    for (std::size_t i = since; i < Sink.Log.size(); ++i) {
      const auto& d = Sink.Log[i];
      if (d.Kind == TDelivery::Receive && d.Msg.Info.Command == 17 && d.Msg.Info.SrcAddr == from) r.push_back(d.Msg.Data);
    }
    return r;
  }
  // Reads one property through the object interface; the raw value bytes (size given), or
  // nothing when the reply does not name it.
  std::optional<std::vector<uint8_t>> ReadRaw(int dest, uint16_t id, std::size_t size) {
    const std::size_t since = Sink.Log.size();
    Request(dest, TRequest().Words({20, id, 0}));
    Run(100);
    const auto replies = Replies(dest, since);
    if (replies.size() != 1) return std::nullopt;
    const auto& d = replies[0];
    if (d.size() < 7 || d[3] != 21 || d.size() < 5 + 2 + size || Word(d, 5) != id) return std::nullopt;
    return std::vector<uint8_t>(d.begin() + 7, d.begin() + 7 + static_cast<std::ptrdiff_t>(size));
  }
  std::optional<int> ReadS2(int dest, uint16_t id) {
    const auto b = ReadRaw(dest, id, 2);
    if (!b) return std::nullopt;
    return static_cast<int16_t>((*b)[0] | ((*b)[1] << 8));
  }
  std::optional<int> ReadU2(int dest, uint16_t id) {
    const auto b = ReadRaw(dest, id, 2);
    if (!b) return std::nullopt;
    return (*b)[0] | ((*b)[1] << 8);
  }
  std::optional<float> ReadF4(int dest, uint16_t id) {
    const auto b = ReadRaw(dest, id, 4);
    if (!b) return std::nullopt;
    return FloatAt(*b, 0);
  }
  uint16_t IdOf(int addr, const char* name) {
    const TSimProperty* p = Net->Device(addr)->Prop(name);
    EXPECT_NE(p, nullptr) << name;
    return p ? p->Id() : 0;
  }
  bool Logged(std::string_view part) const {
    for (const auto& l : LogLines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<TSimNetwork> Net;
  const TSimNetwork* NetView = nullptr;
  TRecordingSink Sink{NetView};
  std::vector<std::string> LogLines;

 private:
  int32_t FStamp = 100;
};

}  // namespace elx::sim::test
