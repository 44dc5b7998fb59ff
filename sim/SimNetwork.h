#pragma once
// The simulated instrument network behind the driver: the scenario's devices, the time that
// passes for them, and the faults injected through a small text command language.
//
// Time is given from outside: Advance(now) runs everything due up to now in time order (replies
// after their latency, data streams, operations that take time, address requests); messages of
// the workstation act at the time of the last Advance. Nothing reaches the sink inside Transmit:
// a reply with latency 0 arrives at the next Advance. Everything random is seeded.
//
// Rules of the network: a query to an address where no device answers (none there, silenced,
// or the message lost) gets no answer, so the sender times out; a message with flag 0x0001 that
// cannot be delivered comes back as Failed(stamp) after the latency, one that was delivered (and
// is no query) is confirmed by an empty Reply(stamp) after the device's latency; a broadcast (destination 0)
// reaches every device and no device answers it as a query; devices send to the workstation
// address that last sent them something (the scenario's workstation address at first); what a
// device sends in answer to a message (object-interface replies, identifications asked for)
// carries that message's stamp (TVXNetMessage::InReplyTo), so that the driver hands it to the
// program that asked.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/vxdrv/DriverCore.h"
#include "sim/Scenario.h"
#include "sim/SimDevice.h"
#include "sim/SimRandom.h"

namespace elx::sim {

using TSimLog = std::function<void(std::string_view)>;

class TSimNetwork final : public vxdrv::IVXNetwork, private ISimHost {
 public:
  // Throws std::invalid_argument when the scenario does not pass CheckScenario.
  TSimNetwork(TSimScenario scenario, int64_t startMs);
  ~TSimNetwork() override;
  TSimNetwork(const TSimNetwork&) = delete;
  TSimNetwork& operator=(const TSimNetwork&) = delete;

  // vxdrv::IVXNetwork
  void SetSink(vxdrv::IVXNetworkSink* sink) override;
  void Transmit(const vxdrv::TVXNetMessage& message, bool query) override;

  // Runs everything due up to nowMs (an earlier time than the current one changes nothing).
  void Advance(int64_t nowMs);
  // When something is due next (a delivery or a device's own action); nothing when idle.
  std::optional<int64_t> NextEventTime() const;
  int64_t Now() const override { return FNow; }

  // The device answering at addr (an address taken dynamically counts), or null.
  TSimDevice* Device(int addr);
  std::size_t DeviceCount() const { return FDevices.size(); }
  TSimDevice& DeviceAt(std::size_t index) { return *FDevices.at(index); }
  const TSimScenario& Scenario() const { return FScenario; }

  // One control command (sim/README.md lists them); the answer text, "ERR ..." for a command
  // that is wrong or cannot be done.
  std::string Control(std::string_view command);

  // Lines about what the network ignored or did on its own (malformed requests, lost messages).
  void SetLog(TSimLog log) { FLog = std::move(log); }

  // Deliveries queued and not yet made (for tests and statistics).
  std::size_t Pending() const { return FEvents.size(); }

 private:
  struct TEvent {
    enum TKind { Message, Reply, Failed } Kind;
    const TSimDevice* From = nullptr;  // the device it comes from (Message, Reply)
    vxdrv::TVXNetMessage Msg;          // Message
    int32_t Stamp = 0;                 // Reply, Failed
    int Addr = 0;                      // Reply: the answering address
    std::vector<uint8_t> Data;         // Reply
  };

  // ISimHost
  int Workstation() const override { return FScenario.Workstation; }
  void Emit(TSimDevice& from, int dest, int command, std::vector<uint8_t> data, bool delayed,
            int32_t inReplyTo) override;
  void EmitReply(TSimDevice& from, int32_t stamp, std::vector<uint8_t> data) override;
  void InjectAll(TSimDevice* from) override;
  bool AddressFree(int addr, const TSimDevice& except) const override;
  void Log(std::string_view text) override;

  int64_t LatencyOf(const TSimDevice& d) const;
  bool Lost(const TSimDevice& d);
  void Corrupt(TSimDevice& d, std::vector<uint8_t>& data);
  void Queue(int64_t at, TEvent event);
  void Deliver(TEvent& event);
  TSimDevice* ControlDevice(const std::string& token, std::string& error);

  TSimScenario FScenario;
  int64_t FNow;
  vxdrv::IVXNetworkSink* FSink = nullptr;
  std::vector<std::unique_ptr<TSimDevice>> FDevices;
  std::map<std::pair<int64_t, uint64_t>, TEvent> FEvents;
  uint64_t FSeq = 0;
  TSimRandom FRandom;
  TSimLog FLog;
};

}  // namespace elx::sim
