#pragma once
// A scripted instrument network on a virtual clock, for the driver handle's tests.
//
// Devices answer queries after a delay in virtual milliseconds, stay silent or fail the
// delivery; messages of their own are scheduled at a virtual time. TNetBench puts the network
// behind an in-process driver core and installs services whose clock is the virtual one and
// whose event processing advances it by 1 ms and delivers what is due, so a 1000 ms timeout
// costs no real time.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/Services.h"
#include "platform/vxdrv/DriverCore.h"
#include "platform/vxdrv/InProcessDeviceFiles.h"

namespace elx::test {

class TFakeNetwork : public vxdrv::IVXNetwork {
 public:
  enum class TAnswer { Reply, Silent, Fail };
  struct TDevice {
    TAnswer Answer = TAnswer::Reply;
    int64_t Delay = 10;           // virtual ms from the query to the answer
    std::vector<uint8_t> Reply;   // the reply's data
  };

  explicit TFakeNetwork(const int64_t& now) : FNow(now) {}

  void SetSink(vxdrv::IVXNetworkSink* sink) override { FSink = sink; }
  void Transmit(const vxdrv::TVXNetMessage& message, bool query) override {
    Sent.push_back(message);
    if (!query) return;
    const auto it = Devices.find(message.Info.DestAddr);
    if (it == Devices.end() || it->second.Answer == TAnswer::Silent) return;
    const TDevice device = it->second;
    const int32_t stamp = message.Info.Stamp;
    const int32_t from = message.Info.DestAddr;
    if (device.Answer == TAnswer::Fail)
      At(FNow + device.Delay, [this, stamp] { FSink->Failed(stamp); });
    else
      At(FNow + device.Delay, [this, stamp, from, data = device.Reply] { FSink->Reply(stamp, from, data); });
  }

  // A message the device at source sends on its own at the given virtual time.
  void SendAt(int64_t time, int32_t source, int32_t dest, int32_t command, std::vector<uint8_t> data = {}) {
    vxdrv::TVXNetMessage message;
    message.Info.SrcAddr = source;
    message.Info.DestAddr = dest;
    message.Info.Command = command;
    message.Info.Length = int32_t(data.size());
    message.Data = std::move(data);
    At(time, [this, message] { FSink->Receive(message); });
  }

  // Delivers everything due at or before the current virtual time, in time order.
  void DeliverDue() {
    while (!FEvents.empty() && FEvents.begin()->first.first <= FNow) {
      auto action = std::move(FEvents.begin()->second);
      FEvents.erase(FEvents.begin());
      action();
    }
  }

  std::map<int32_t, TDevice> Devices;      // by network address
  std::vector<vxdrv::TVXNetMessage> Sent;  // everything the workstation transmitted

 private:
  void At(int64_t time, std::function<void()> action) { FEvents.emplace(std::make_pair(time, FSeq++), std::move(action)); }

  const int64_t& FNow;
  vxdrv::IVXNetworkSink* FSink = nullptr;
  int64_t FSeq = 0;
  std::map<std::pair<int64_t, int64_t>, std::function<void()>> FEvents;
};

// The network behind a driver core, reached through in-process device files, with services on
// the virtual clock. Log lines and trace lines are recorded.
struct TNetBench {
  // Far from 0, as a real tick counter is.
  int64_t Now = 5'000'000'000;
  int ProcessCalls = 0;
  TFakeNetwork Network{Now};
  vxdrv::TVXDriverCore Core{&Network};
  vxdrv::TInProcessDeviceFiles Files{Core};
  std::vector<std::string> LogLines;
  std::vector<std::string> TraceLines;
  TScopedServices Scope;

  explicit TNetBench(std::string settingsFile = "", bool autoConfig = false) : Scope(MakeServices(std::move(settingsFile), autoConfig)) {}

  // Lets virtual time pass, delivering what falls due.
  void Advance(int64_t ms) {
    for (int64_t i = 0; i < ms; ++i) Step();
  }
  void Step() {
    ++ProcessCalls;
    ++Now;
    Network.DeliverDue();
  }
  // A sink for a driver's trace lines.
  std::function<void(std::string_view)> TraceSink() {
    return [this](std::string_view line) { TraceLines.emplace_back(line); };
  }

 private:
  TVXServices MakeServices(std::string settingsFile, bool autoConfig) {
    TVXServices s;
    s.Log = [this](std::string_view line) { LogLines.emplace_back(line); };
    s.Ticks = [this] { return Now; };
    s.ProcessEvents = [this] { Step(); };
    s.DeviceFiles = &Files;
    s.DriverSettingsFile = std::move(settingsFile);
    s.Net.AutoConfigDriver = autoConfig;
    return s;
  }
};

}  // namespace elx::test
