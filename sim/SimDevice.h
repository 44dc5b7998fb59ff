#pragma once
// A simulated device on the instrument network: identification, the object interface over its
// properties, marks, and dynamic addressing for a device that starts without an address. The
// device models (Models.cpp) derive from it and add their behaviour over time.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vxdrv/DriverCore.h"
#include "sim/Scenario.h"
#include "sim/SimProperty.h"

namespace elx::sim {

class TSimDevice;

// What a device needs of the network it is attached to.
class ISimHost {
 public:
  virtual ~ISimHost() = default;
  virtual int64_t Now() const = 0;
  virtual int Workstation() const = 0;
  // A message the device sends, from its current address to dest; delayed by the device's
  // latency (replies) or sent at once (data streams, marks). inReplyTo: the stamp of the
  // workstation's message it answers (it goes back to the program that sent that one), 0 for
  // a message of its own.
  virtual void Emit(TSimDevice& from, int dest, int command, std::vector<uint8_t> data, bool delayed,
                    int32_t inReplyTo = 0) = 0;
  // The reply to the query with this stamp (after the device's latency).
  virtual void EmitReply(TSimDevice& from, int32_t stamp, std::vector<uint8_t> data) = 0;
  // An injection: every device with a signal restarts its run and sends a start event.
  virtual void InjectAll(TSimDevice* from) = 0;
  // No other device answers at addr.
  virtual bool AddressFree(int addr, const TSimDevice& except) const = 0;
  virtual void Log(std::string_view text) = 0;
};

// Faults injected through the control channel; the network acts on them.
struct TSimFaults {
  bool Silenced = false;
  double Drop = 0;     // probability that a message to or from the device is lost
  int Corrupt = 0;     // the next Corrupt messages from the device are damaged
  std::optional<int64_t> Latency;
};

class TSimDevice {
 public:
  TSimDevice(ISimHost& host, const TSimDeviceConfig& config, uint32_t serial, uint64_t seed);
  virtual ~TSimDevice();
  TSimDevice(const TSimDevice&) = delete;
  TSimDevice& operator=(const TSimDevice&) = delete;

  // The current address (0 while a device without address has none yet).
  int Addr() const { return FAddr; }
  const std::string& Ident() const { return FConfig.Id; }
  TSimModel Model() const { return FConfig.Model; }
  const TSimDeviceConfig& Config() const { return FConfig; }
  uint32_t Serial() const { return FSerial; }
  // The device started without address and takes one from the network.
  bool TakesAddress() const { return FConfig.Addr == 0; }
  // The workstation address its messages go to (the sender of the last request).
  int Destination() const { return FDest; }
  TSimFaults& Faults() { return FFaults; }
  const TSimFaults& Faults() const { return FFaults; }

  TSimProperty* Prop(std::string_view name);
  TSimProperty* PropById(uint16_t id);
  const std::deque<TSimProperty>& Props() const { return FProps; }

  // The property's value in user units as the workstation would read it now.
  std::optional<double> Read(std::string_view name);
  // The property's value text as Read gives it (a program memory as hexadecimal bytes).
  std::optional<std::string> ReadText(std::string_view name);
  // A write as from the workstation (user units; a command takes no value). False when the
  // device has no such input object.
  bool Write(std::string_view name, double user = 0);
  // Forces a value in device units, whatever its direction (fault injection, e.g. a negative
  // status word). The model may keep it until it is cleared.
  bool Force(std::string_view name, double raw);

  // An injection on this device: detectors restart their run and send a start event,
  // autosamplers inject, other devices send a mark.
  virtual void Inject();
  // The device sends a mark (command 78) to its workstation.
  void SendMark();
  // A device with a signal receives the start events of injections in the network.
  virtual bool HasSignal() const { return false; }
  // Data stream on or off; false for a device that does not stream.
  virtual bool SetStreaming(bool on);
  virtual bool Streaming() const { return false; }

  // The next time the device does something on its own, and doing it.
  std::optional<int64_t> NextWake() const;
  void Wake(int64_t now);

  // A message of the workstation that reaches this device (addressed to it or broadcast).
  void Deliver(const vxdrv::TVXNetMessage& message, bool query);

 protected:
  // Brings the model's state to now (called before anything else the device does).
  virtual void Update(int64_t now) {}
  virtual std::optional<int64_t> ModelNextWake() const { return std::nullopt; }
  virtual void ModelWake(int64_t now) {}
  // A property was written (its value stored; a command was given).
  virtual void Written(TSimProperty& p, int64_t now) {}
  // A property is about to be read: computed values are set here.
  virtual void Refresh(TSimProperty& p, int64_t now) {}
  // A value was forced into the property.
  virtual void Forced(TSimProperty& p, int64_t now) {}

  ISimHost& Host() { return FHost; }
  int64_t Now() const { return FHost.Now(); }
  uint64_t Seed() const { return FSeed; }
  void Log(const std::string& text);
  // Sends a message to the workstation (in answer to the message with stamp inReplyTo, if not 0).
  void Send(int command, std::vector<uint8_t> data, bool delayed, int32_t inReplyTo = 0);
  // A property the model relies on (the scenario cannot remove one; it may retype it).
  TSimProperty& Must(std::string_view name);
  // Sets a property's starting value from a model parameter, unless the scenario's property
  // list gives the value itself.
  void Initial(std::string_view name, double user);

 private:
  void HandleObjectRequest(const vxdrv::TVXNetMessage& message);
  void HandleNetControl(const vxdrv::TVXNetMessage& message);
  // Introduces the device (in answer to the message with stamp inReplyTo).
  void SendIdentification(int32_t inReplyTo);

  ISimHost& FHost;
  TSimDeviceConfig FConfig;
  uint32_t FSerial;
  uint64_t FSeed;
  int FAddr;
  int FDest;
  std::deque<TSimProperty> FProps;
  TSimFaults FFaults;
  std::optional<int64_t> FNextAddressRequest;
};

// Makes the device of the scenario's model.
std::unique_ptr<TSimDevice> MakeSimDevice(ISimHost& host, const TSimDeviceConfig& config, uint32_t serial, uint64_t seed);

}  // namespace elx::sim
