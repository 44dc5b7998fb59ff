// The simulated network's readers of outside bytes: scenario texts, and the workstation's
// messages to every kind of device. Input byte 0 chooses: odd, the rest is a scenario text;
// even, the rest is a run of messages (destination, command, flags, query, length, data).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sim/SimNetwork.h"

namespace {

// Aborts when a message handed to the workstation claims a Length other than its data size, or
// when received or replied data exceeds kVXMaxMessageData; failures are simply accepted.
class TCheckingSink : public elx::vxdrv::IVXNetworkSink {
 public:
  void Receive(const elx::vxdrv::TVXNetMessage& m) override {
    if (m.Info.Length != static_cast<int32_t>(m.Data.size()) || m.Data.size() > elx::kVXMaxMessageData) std::abort();
  }
  void Reply(int32_t, int32_t, std::span<const uint8_t> data) override {
    if (data.size() > elx::kVXMaxMessageData) std::abort();
  }
  void Failed(int32_t) override {}
};

elx::sim::TSimScenario Devices() {
  using namespace elx::sim;
  TSimScenario s;
  const TSimModel models[] = {TSimModel::Detector,   TSimModel::Pump,        TSimModel::Autosampler,
                              TSimModel::Thermostat, TSimModel::AnalyserIK,  TSimModel::AnalyserPump,
                              TSimModel::AnalyserDet, TSimModel::AnalyserAS, TSimModel::Generic};
  // The nine models get addresses 3 to 11, and destinations are a byte mod 16, so some messages go
  // to addresses with no device.
  int addr = 3;
  for (TSimModel m : models) {
    TSimDeviceConfig d;
    d.Addr = addr++;
    d.Id = std::string(ModelName(m));
    d.Model = m;
    d.ProgramSize = 64;
    s.Devices.push_back(d);
  }
  TSimDeviceConfig dyn;
  dyn.Id = "dynamic";
  dyn.Model = TSimModel::Dynamic;
  dyn.Serial = 0x01020304;
  s.Devices.push_back(dyn);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace elx::sim;
  if (size == 0) return 0;
  if (data[0] & 1) {
    const auto r = ParseScenario(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), "fuzz");
    // A parse must either succeed with no error text or fail with one; both or neither aborts.
    if (r.Ok != r.Error.empty()) std::abort();
    if (r.Ok) {
      TSimNetwork net(r.Scenario, 1000000);
      net.Advance(1000000 + 10000);
    }
    return 0;
  }
  // Built once per process and used by every even input's network.
  static const TSimScenario scenario = Devices();
  TSimNetwork net(scenario, 1000000);
  TCheckingSink sink;
  net.SetSink(&sink);
  std::size_t at = 1;
  int32_t stamp = 1;
  // Each record needs five header bytes, so a shorter remnant at the end is dropped.
  while (at + 5 <= size) {
    elx::vxdrv::TVXNetMessage m;
    m.Info.DestAddr = data[at] % 16;
    m.Info.SrcAddr = 2;
    m.Info.Command = data[at + 1];
    m.Info.Flags = data[at + 2];
    const bool query = data[at + 3] & 1;
    // The length byte is clipped to what is left: with size 10 and at 1, a length byte of 200
    // gives n = min(200, 4) = 4.
    const std::size_t n = std::min<std::size_t>(data[at + 4], size - at - 5);
    m.Data.assign(data + at + 5, data + at + 5 + n);
    m.Info.Length = static_cast<int32_t>(n);
    m.Info.Stamp = stamp++;
    net.Transmit(m, query);
    // Bit 0 of this byte chose a query, and the other seven bits set the wait in steps of 10, so
    // 0x07 sends a query and then advances 30.
    net.Advance(net.Now() + (data[at + 3] >> 1) * 10);
    at += 5 + n;
  }
  net.Advance(net.Now() + 60000);
  return 0;
}
