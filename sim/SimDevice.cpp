/*
 * Implements what every simulated device shares. Its properties are built once from the model's
 * table with the scenario's changes, and they answer both the control side (Read, Write, Force)
 * and the workstation's object requests. Each entry point first calls Update, so the model's state
 * is brought to the current time before a property is touched. Messages arrive through Deliver,
 * which remembers the sender as the destination for later sends. A device configured without an
 * address asks for one periodically until a matching set-address message gives it one. Models hook
 * in through the virtual Update, Refresh, Written, Forced and wake methods.
 */
#include "sim/SimDevice.h"

#include <algorithm>
#include <stdexcept>

#include "sim/ObjectInterface.h"

namespace elx::sim {

namespace {

// Only a property with a nonzero byte size carries a number; Read, Write, Force and the object
// interface treat a size of zero as having no numeric value.
bool Numeric(const TSimProperty& p) { return p.Size() > 0; }

// Appends v least significant byte first, e.g. 0x12345678 gives 78 56 34 12; serial numbers travel
// this way, and HandleNetControl reads them back in the same order.
void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

// Throws on a bad property entry, so no device exists with an inconsistent property list. A
// property takes the scenario's value when given, else the model table's initial value matched by
// name. Program properties get the configured memory size. A device without address schedules its
// first request RequestDelay ms after creation, e.g. at 1000 for a start at 0 with the default
// delay.
TSimDevice::TSimDevice(ISimHost& host, const TSimDeviceConfig& config, uint32_t serial, uint64_t seed)
    : FHost(host), FConfig(config), FSerial(serial), FSeed(seed), FAddr(config.Addr), FDest(host.Workstation()) {
  std::vector<TSimResolvedProperty> props;
  std::string error;
  if (!ResolveProperties(config.Model, config.Properties, props, error)) throw std::invalid_argument(error);
  const auto defs = ModelProperties(config.Model);
  for (const auto& r : props) {
    TSimProperty& p = FProps.emplace_back(r.Id, r.Name, r.Type, r.Input, r.Output);
    p.SetDescribed(r.Described);
    if (r.Value) {
      p.SetUser(*r.Value);
    } else {
      for (const auto& d : defs)
        if (r.Name == d.Name) p.SetUser(d.Value);
    }
    if (p.IsProgram()) p.SetMemorySize(static_cast<std::size_t>(config.ProgramSize));
  }
  if (TakesAddress()) FNextAddressRequest = host.Now() + config.RequestDelay;
}

TSimDevice::~TSimDevice() = default;

// Linear search; with duplicate names the first property wins.
TSimProperty* TSimDevice::Prop(std::string_view name) {
  for (auto& p : FProps)
    if (p.Name() == name) return &p;
  return nullptr;
}

TSimProperty* TSimDevice::PropById(uint16_t id) {
  for (auto& p : FProps)
    if (p.Id() == id) return &p;
  return nullptr;
}

// Throws instead of returning null, so a missing property a model relies on fails at once.
TSimProperty& TSimDevice::Must(std::string_view name) {
  TSimProperty* p = Prop(name);
  if (!p) throw std::logic_error("simulated device without property " + std::string(name));
  return *p;
}

// A scenario entry with this name and a value was already applied in the constructor and takes
// precedence over the model parameter.
void TSimDevice::Initial(std::string_view name, double user) {
  for (const auto& config : FConfig.Properties)
    if (config.Name == name && config.Value) return;
  Must(name).SetUser(user);
}

// Unlike an object-interface read, this neither checks the output direction nor counts a read;
// nullopt for an unknown name or a property of size zero.
std::optional<double> TSimDevice::Read(std::string_view name) {
  const int64_t now = Now();
  Update(now);
  TSimProperty* p = Prop(name);
  if (!p || !Numeric(*p)) return std::nullopt;
  Refresh(*p, now);
  return p->User();
}

// Works for any property, including program memories and values of size zero.
std::optional<std::string> TSimDevice::ReadText(std::string_view name) {
  const int64_t now = Now();
  Update(now);
  TSimProperty* p = Prop(name);
  if (!p) return std::nullopt;
  Refresh(*p, now);
  return p->UserText();
}

// Accepts only inputs that hold a number or are commands; for a command the value is ignored and
// only the write is counted and passed to Written.
bool TSimDevice::Write(std::string_view name, double user) {
  const int64_t now = Now();
  Update(now);
  TSimProperty* p = Prop(name);
  if (!p || !p->Input() || (!Numeric(*p) && !p->IsCommand())) return false;
  if (Numeric(*p)) p->SetUser(user);
  p->CountWrite(now);
  Written(*p, now);
  return true;
}

// Stores a device-unit value regardless of direction and reports it through Forced rather than
// Written, so a model can tell a fault apart from a workstation write.
bool TSimDevice::Force(std::string_view name, double raw) {
  const int64_t now = Now();
  Update(now);
  TSimProperty* p = Prop(name);
  if (!p || !Numeric(*p)) return false;
  p->SetRaw(raw);
  Forced(*p, now);
  return true;
}

// The base device only marks; models override this.
void TSimDevice::Inject() { SendMark(); }

void TSimDevice::SendMark() { Send(kCmdMark, {}, false); }

bool TSimDevice::SetStreaming(bool) { return false; }

// Once an address is set, FNextAddressRequest is cleared, so only the model's own wake time
// counts.
std::optional<int64_t> TSimDevice::NextWake() const {
  std::optional<int64_t> t = ModelNextWake();
  if (FAddr == 0 && FNextAddressRequest && (!t || *FNextAddressRequest < *t)) t = FNextAddressRequest;
  return t;
}

// Skips missed periods: with delay 1000, period 4000 and a wake at 9500, one request goes out and
// the next is due at 13000, not three requests at once.
void TSimDevice::Wake(int64_t now) {
  Update(now);
  if (FAddr == 0 && FNextAddressRequest && *FNextAddressRequest <= now) {
    std::vector<uint8_t> d{kNetAddressRequest};
    PutLE32(d, FSerial);
    // Sent at once, not after the device's latency.
    FHost.Emit(*this, FDest, kCmdNetControl, std::move(d), false);
    while (*FNextAddressRequest <= now) *FNextAddressRequest += FConfig.RequestPeriod;
  }
  ModelWake(now);
}

void TSimDevice::Log(const std::string& text) {
  FHost.Log("device " + std::to_string(FAddr) + " (" + FConfig.Id + "): " + text);
}

void TSimDevice::Send(int command, std::vector<uint8_t> data, bool delayed, int32_t inReplyTo) {
  FHost.Emit(*this, FDest, command, std::move(data), delayed, inReplyTo);
}

// Any valid sender address (1 to 255) becomes the destination for everything sent afterwards. Net
// control is handled even when broadcast, because the network finds no device at address 0 and
// reaches a device without address only by broadcast.
void TSimDevice::Deliver(const vxdrv::TVXNetMessage& m, bool query) {
  Update(Now());
  const bool broadcast = m.Info.DestAddr == 0;
  if (m.Info.SrcAddr > 0 && m.Info.SrcAddr <= 255) FDest = m.Info.SrcAddr;
  switch (m.Info.Command) {
    case kCmdIdentify:
      // A broadcast is never answered as a query.
      if (query && !broadcast) FHost.EmitReply(*this, m.Info.Stamp, std::vector<uint8_t>(FConfig.Id.begin(), FConfig.Id.end()));
      break;
    case kCmdObjectRequest:
      if (!broadcast) HandleObjectRequest(m);
      break;
    case kCmdNetControl:
      HandleNetControl(m);
      break;
    default:
      break;
  }
}

// The parser's callback gives, per id, how a write is sized: a program takes a transfer of any
// length, a command or number its fixed size, and anything else gets no shape. A rejected request
// gets no reply at all. List, describe and read items each get their own reply, all delayed and
// tagged with the request's stamp; writes get none.
void TSimDevice::HandleObjectRequest(const vxdrv::TVXNetMessage& m) {
  const int64_t now = Now();
  const TOIRequest req = ParseOIRequest(m.Data, [this](uint16_t id) -> std::optional<TOIWriteShape> {
    const TSimProperty* p = PropById(id);
    if (!p) return std::nullopt;
    if (p->IsProgram()) return TOIWriteShape{true, 0};
    if (p->IsCommand() || Numeric(*p)) return TOIWriteShape{false, p->Size()};
    return std::nullopt;  // a value of unknown size
  });
  if (!req.Problem.empty()) {
    Log("object request ignored: " + req.Problem);
    return;
  }
  // Every reply goes back to the program that asked.
  const auto reply = [&](std::vector<uint8_t> data) { Send(req.ReplyCommand, std::move(data), true, m.Info.Stamp); };
  constexpr std::size_t kLimit = kVXMaxMessageData;
  for (const TOIItem& it : req.Items) {
    switch (it.Kind) {
      // Skips First matching objects, then lists at most Count ids. It stops early when another
      // 2-byte id would pass the limit. E.g. First 2 and Count 3 over inputs A to F gives C, D and
      // E.
      case TOIItem::ListInputs:
      case TOIItem::ListOutputs: {
        const bool inputs = it.Kind == TOIItem::ListInputs;
        auto d = OIReplyHeader(FAddr, inputs ? kOIInputList : kOIOutputList);
        std::size_t index = 0, listed = 0;
        for (const auto& p : FProps) {
          if (!(inputs ? p.Input() : p.Output())) continue;
          if (index++ < it.First) continue;
          if (listed >= it.Count || d.size() + 2 > kLimit) break;
          PutWord(d, p.Id());
          ++listed;
        }
        reply(std::move(d));
        break;
      }
      case TOIItem::DescribeInput:
      case TOIItem::DescribeOutput: {
        const bool input = it.Kind == TOIItem::DescribeInput;
        const TSimProperty* p = PropById(it.Id);
        // An undescribed object gets no reply at all, whereas an unknown id still gets a nameless
        // description.
        if (p && !p->Described()) {
          Log("description of " + p->Name() + " not answered (the object is not described)");
          break;
        }
        auto d = OIReplyHeader(FAddr, input ? kOIInputDescription : kOIOutputDescription);
        PutWord(d, it.Id);
        if (p && (input ? p->Input() : p->Output())) {
          // Bit 0 marks an input and bit 1 an output.
          d.push_back(static_cast<uint8_t>((p->Input() ? 1 : 0) | (p->Output() ? 2 : 0)));
          PutText(d, p->Name());
          PutText(d, p->Type());
        } else {
          // An object the device does not have: a description without name.
          d.insert(d.end(), {0, 0, 0});
        }
        reply(std::move(d));
        break;
      }
      // Each entry is the id followed by the raw value bytes, and a zero id ends a message. When
      // the entry plus that terminator would pass the limit, the current message is closed and
      // sent first, so one read may give several replies. Unknown, non-output and non-numeric ids
      // are skipped.
      case TOIItem::Read: {
        auto d = OIReplyHeader(FAddr, kOIValues);
        for (uint16_t id : it.Ids) {
          TSimProperty* p = PropById(id);
          if (!p || !p->Output() || !Numeric(*p)) continue;  // nothing to say about it
          if (d.size() + 2 + p->Size() + 2 > kLimit) {
            PutWord(d, 0);
            reply(std::move(d));
            d = OIReplyHeader(FAddr, kOIValues);
          }
          Refresh(*p, now);
          p->CountRead(now);
          PutWord(d, id);
          const auto b = p->Bytes();
          d.insert(d.end(), b.begin(), b.end());
        }
        PutWord(d, 0);
        reply(std::move(d));
        break;
      }
      case TOIItem::Write: {
        TSimProperty* p = PropById(it.Id);
        if (!p->Input()) {
          Log("write to output object " + p->Name() + " ignored");
          break;
        }
        // A command stores nothing; only the write is counted and reported to the model.
        if (Numeric(*p)) p->SetBytes(it.Bytes);
        p->CountWrite(now);
        Written(*p, now);
        break;
      }
      case TOIItem::ProgramWrite: {
        TSimProperty* p = PropById(it.Id);
        if (!p->Input()) {
          Log("program transfer to output object " + p->Name() + " ignored");
          break;
        }
        // A transfer that does not fit the memory is logged and neither counted nor reported to
        // the model.
        if (!p->WriteMemory(it.Offset, it.Bytes)) {
          Log("program transfer of " + std::to_string(it.Bytes.size()) + " bytes at offset " +
              std::to_string(it.Offset) + " beyond the " + std::to_string(p->Memory().size()) + " bytes of " + p->Name() +
              " ignored");
          break;
        }
        p->CountWrite(now);
        Written(*p, now);
        break;
      }
    }
  }
}

// The code byte, the serial least significant byte first, then the identification text; sent after
// the device's latency.
void TSimDevice::SendIdentification(int32_t inReplyTo) {
  std::vector<uint8_t> d{kNetIdentification};
  PutLE32(d, FSerial);
  d.insert(d.end(), FConfig.Id.begin(), FConfig.Id.end());
  FHost.Emit(*this, FDest, kCmdNetControl, std::move(d), true, inReplyTo);
}

// The first byte selects the function.
void TSimDevice::HandleNetControl(const vxdrv::TVXNetMessage& m) {
  const auto& d = m.Data;
  if (d.empty()) return;
  switch (d[0]) {
    case kNetSetAddress: {
      // This tests the configured address, so a device that has already received an address still
      // accepts a new one.
      if (!TakesAddress()) return;
      if (d.size() < 6) {
        Log("set-address message of " + std::to_string(d.size()) + " bytes ignored");
        return;
      }
      // The top byte is cast first, because the promoted int shifted by 24 cannot hold values of
      // 0x80 and above.
      const uint32_t serial = d[1] | (d[2] << 8) | (d[3] << 16) | (static_cast<uint32_t>(d[4]) << 24);
      if (serial != FSerial) return;
      const int addr = d[5];
      if (addr == 0 || addr == FHost.Workstation()) {
        Log("set address " + std::to_string(addr) + " ignored");
        return;
      }
      if (!FHost.AddressFree(addr, *this)) {
        Log("set address " + std::to_string(addr) + " ignored: another device answers there");
        return;
      }
      FAddr = addr;
      // Stops further address requests.
      FNextAddressRequest.reset();
      SendIdentification(m.Info.Stamp);
      break;
    }
    case kNetWhoIsThere:
      // Devices with a fixed address and no serial in the scenario stay silent.
      if (TakesAddress() || FConfig.Serial) SendIdentification(m.Info.Stamp);
      break;
    default:
      break;
  }
}

}  // namespace elx::sim
