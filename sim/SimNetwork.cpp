/*
 * Simulates the network. It owns the devices, acts as their host, and keeps one time-ordered queue
 * of what reaches the workstation's sink: messages, replies and failed acknowledgements.
 * Workstation messages enter through Transmit and reach devices at once. What devices send is
 * filtered by their faults, given the sender's latency and queued, and reaches the sink only when
 * Advance moves time past it. Advance interleaves queued events and device wake-ups, so the caller
 * drives all simulated time. Control answers text commands for inspection and fault injection with
 * the requested text, "OK", or an error starting with "ERR".
 */
#include "sim/SimNetwork.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "sim/ObjectInterface.h"

namespace elx::sim {

// Rejects an invalid scenario before any device exists. Missing serials and seeds are filled per
// position; the seed comes from Hash3 over the scenario seed, the 1-based position and a fixed
// constant. FRandom, used for drops and corruption, starts from the scenario seed.
TSimNetwork::TSimNetwork(TSimScenario scenario, int64_t startMs)
    : FScenario(std::move(scenario)), FNow(startMs), FRandom(FScenario.Seed) {
  const std::string error = CheckScenario(FScenario);
  if (!error.empty()) throw std::invalid_argument("scenario: " + error);
  for (std::size_t i = 0; i < FScenario.Devices.size(); ++i) {
    const TSimDeviceConfig& config = FScenario.Devices[i];
    const uint32_t serial = config.Serial ? *config.Serial : DefaultSerial(i);
    const uint64_t seed = config.Seed ? *config.Seed : Hash3(FScenario.Seed, i + 1, 0x5EED);
    FDevices.push_back(MakeSimDevice(*this, config, serial, seed));
  }
}

TSimNetwork::~TSimNetwork() = default;

void TSimNetwork::SetSink(vxdrv::IVXNetworkSink* sink) { FSink = sink; }

// Addresses of 0 or below find nothing, so a device still without address is never reached by
// address.
TSimDevice* TSimNetwork::Device(int addr) {
  if (addr <= 0) return nullptr;
  for (auto& d : FDevices)
    if (d->Addr() == addr) return d.get();
  return nullptr;
}

void TSimNetwork::Log(std::string_view text) {
  if (FLog) FLog(text);
}

// Precedence: fault override, then the device's configuration, then the scenario. E.g. a scenario
// value of 5 and a device value of 20 give 20, and a fault latency of 0 then gives 0.
int64_t TSimNetwork::LatencyOf(const TSimDevice& d) const {
  if (d.Faults().Latency) return *d.Faults().Latency;
  if (d.Config().Latency) return *d.Config().Latency;
  return FScenario.Latency;
}

// A random value is drawn only when Drop is positive, so devices without a drop fault do not shift
// the random sequence.
bool TSimNetwork::Lost(const TSimDevice& d) {
  return d.Faults().Drop > 0 && FRandom.Unit() < d.Faults().Drop;
}

// Uses up one count per message. It then cuts the message, changes one byte, or appends bytes. An
// empty message always gets bytes appended, and a message already at the limit is always cut. A
// cut leaves fewer bytes than before, possibly none. The XOR value is 1 to 255, so the byte always
// changes. At most 8 bytes are appended, and never more than fit under the limit.
void TSimNetwork::Corrupt(TSimDevice& d, std::vector<uint8_t>& data) {
  if (d.Faults().Corrupt <= 0) return;
  --d.Faults().Corrupt;
  uint64_t mode = FRandom.Below(3);
  if (data.empty() || data.size() >= kVXMaxMessageData) mode = data.empty() ? 2 : 0;
  if (mode == 0) {
    data.resize(static_cast<std::size_t>(FRandom.Below(data.size())));
  } else if (mode == 1) {
    data[static_cast<std::size_t>(FRandom.Below(data.size()))] ^= static_cast<uint8_t>(1 + FRandom.Below(255));
  } else {
    const std::size_t n = std::min<std::size_t>(1 + FRandom.Below(8), kVXMaxMessageData - data.size());
    for (std::size_t i = 0; i < n; ++i) data.push_back(static_cast<uint8_t>(FRandom.Next()));
  }
  Log("message from " + std::to_string(d.Addr()) + " corrupted (" + (mode == 0 ? "cut" : mode == 1 ? "byte changed" : "bytes added") + ")");
}

// The sequence number breaks ties, so events due at the same time reach the sink in the order they
// were queued.
void TSimNetwork::Queue(int64_t at, TEvent event) { FEvents.emplace(std::make_pair(at, FSeq++), std::move(event)); }

// A silenced or lost message vanishes before the corruption count is touched. The source is the
// device's current address.
void TSimNetwork::Emit(TSimDevice& from, int dest, int command, std::vector<uint8_t> data, bool delayed,
                       int32_t inReplyTo) {
  if (from.Faults().Silenced) return;
  if (Lost(from)) {
    Log("message " + std::to_string(command) + " from " + std::to_string(from.Addr()) + " lost");
    return;
  }
  Corrupt(from, data);
  TEvent e{TEvent::Message, &from};
  e.Msg.Info.DestAddr = dest;
  e.Msg.Info.SrcAddr = from.Addr();
  e.Msg.Info.Command = command;
  e.Msg.Info.Length = static_cast<int32_t>(data.size());
  e.Msg.Data = std::move(data);
  e.Msg.InReplyTo = inReplyTo;
  Queue(FNow + (delayed ? LatencyOf(from) : 0), std::move(e));
}

// Always delayed by the device's latency.
void TSimNetwork::EmitReply(TSimDevice& from, int32_t stamp, std::vector<uint8_t> data) {
  if (from.Faults().Silenced) return;
  if (Lost(from)) {
    Log("reply of " + std::to_string(from.Addr()) + " lost");
    return;
  }
  Corrupt(from, data);
  TEvent e{TEvent::Reply, &from};
  e.Stamp = stamp;
  e.Addr = from.Addr();
  e.Data = std::move(data);
  Queue(FNow + LatencyOf(from), std::move(e));
}

// A null from, as used by the control command, reaches every device with a signal.
void TSimNetwork::InjectAll(TSimDevice* from) {
  for (auto& d : FDevices)
    if (d.get() != from && d->HasSignal()) d->Inject();
}

// The workstation's address is never free, and the device itself is excluded, so its own address
// counts as free for it.
bool TSimNetwork::AddressFree(int addr, const TSimDevice& except) const {
  if (addr == FScenario.Workstation) return false;
  for (const auto& d : FDevices)
    if (d.get() != &except && d->Addr() == addr) return false;
  return true;
}

// An oversized message is only logged. A broadcast reaches each device that is neither silenced
// nor losing it, with an independent draw per device, and is never acknowledged.
void TSimNetwork::Transmit(const vxdrv::TVXNetMessage& m, bool query) {
  if (m.Data.size() > kVXMaxMessageData) {
    Log("message of " + std::to_string(m.Data.size()) + " bytes to " + std::to_string(m.Info.DestAddr) + " ignored");
    return;
  }
  const int dest = m.Info.DestAddr;
  if (dest == 0) {
    for (std::size_t i = 0; i < FDevices.size(); ++i) {
      TSimDevice& d = *FDevices[i];
      if (!d.Faults().Silenced && !Lost(d)) d.Deliver(m, query);
    }
    return;
  }
  TSimDevice* d = Device(dest);
  if (!d || d->Faults().Silenced || Lost(*d)) {
    // An unreachable device fails an acknowledged message after the scenario's latency, not the
    // device's.
    if (m.Info.Flags & kVXFlagAckRequested) {
      TEvent e{TEvent::Failed};
      e.Stamp = m.Info.Stamp;
      Queue(FNow + FScenario.Latency, std::move(e));
    }
    return;
  }
  d->Deliver(m, query);
  // The device's link layer confirms an acknowledged message; a query is answered instead.
  if (!query && (m.Info.Flags & kVXFlagAckRequested)) {
    TEvent e{TEvent::Reply, d};
    e.Stamp = m.Info.Stamp;
    e.Addr = dest;
    Queue(FNow + LatencyOf(*d), std::move(e));
  }
}

// Failed events have no sender, so only messages and replies are dropped when the sender is
// silenced. Without a sink, events are consumed and lost.
void TSimNetwork::Deliver(TEvent& e) {
  if (e.From && e.From->Faults().Silenced) return;  // silenced after it was sent
  if (!FSink) return;
  switch (e.Kind) {
    case TEvent::Message:
      FSink->Receive(e.Msg);
      break;
    case TEvent::Reply:
      FSink->Reply(e.Stamp, e.Addr, e.Data);
      break;
    case TEvent::Failed:
      FSink->Failed(e.Stamp);
      break;
  }
}

// Earliest of the queue head and all device wakes; nullopt when nothing is pending.
std::optional<int64_t> TSimNetwork::NextEventTime() const {
  std::optional<int64_t> t;
  if (!FEvents.empty()) t = FEvents.begin()->first.first;
  for (const auto& d : FDevices) {
    const auto w = d->NextWake();
    if (w && (!t || *w < *t)) t = w;
  }
  return t;
}

// A time before the current one is ignored. Repeatedly takes whichever comes first, the queue head
// or the earliest device wake, while it is not after nowMs. On a tie the queued event goes first.
// A device whose wake leaves its next wake at or before the current one would loop forever, so the
// loop logs and stops. E.g. an event and a wake both at 10 with nowMs 15 run in that order, and
// time ends at 15.
void TSimNetwork::Advance(int64_t nowMs) {
  if (nowMs < FNow) return;
  for (;;) {
    std::optional<int64_t> te;
    if (!FEvents.empty()) te = FEvents.begin()->first.first;
    TSimDevice* waker = nullptr;
    std::optional<int64_t> tw;
    for (auto& d : FDevices) {
      const auto w = d->NextWake();
      if (w && (!tw || *w < *tw)) tw = w, waker = d.get();
    }
    if (te && *te <= nowMs && (!tw || *te <= *tw)) {
      FNow = std::max(FNow, *te);
      auto node = FEvents.extract(FEvents.begin());
      Deliver(node.mapped());
    } else if (tw && *tw <= nowMs) {
      FNow = std::max(FNow, *tw);
      waker->Wake(FNow);
      const auto after = waker->NextWake();
      if (after && *after <= *tw) {
        Log("device " + std::to_string(waker->Addr()) + " does not advance its time; stopped at " + std::to_string(FNow));
        break;
      }
    } else {
      break;
    }
  }
  FNow = nowMs;
}

// ---------------------------------------------------------------------------------------------
// Control commands

namespace {

// Splits on spaces, tabs, CR and LF; runs of whitespace give no empty tokens.
std::vector<std::string> Tokens(std::string_view s) {
  std::vector<std::string> t;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
    const std::size_t b = i;
    while (i < s.size() && !(s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
    if (i > b) t.emplace_back(s.substr(b, i - b));
  }
  return t;
}

// Allows one leading '+', and from_chars accepts '-'. The whole text must be consumed, so "12x",
// "" and "+" are rejected.
std::optional<int64_t> ParseInt(const std::string& s) {
  int64_t v = 0;
  const char* b = s.data();
  if (s.starts_with('+')) ++b;
  const auto r = std::from_chars(b, s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || b == s.data() + s.size()) return std::nullopt;
  return v;
}

// Eight uppercase hexadecimal digits with leading zeros, e.g. 0x1A gives 0000001A.
std::string Hex8(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

constexpr const char* kHelp =
    "list | props <dev> | get <dev> <prop> | set <dev> <prop> [value] | status <dev> <prop> <value>\n"
    "silence <dev> | wake <dev> | drop <dev> <p> | corrupt <dev> [count|off] | latency [<dev>] <ms>\n"
    "stop-stream <dev> | start-stream <dev> | inject [<dev>] | mark <dev> | time | help\n"
    "<dev>: an address, or #<n> for the n-th device of the scenario (from 0)";

}  // namespace

// "#n" selects by scenario position from 0 and also reaches a device without address; any other
// token is taken as an address.
TSimDevice* TSimNetwork::ControlDevice(const std::string& token, std::string& error) {
  if (token.starts_with('#')) {
    const auto n = ParseInt(token.substr(1));
    if (!n || *n < 0 || static_cast<std::size_t>(*n) >= FDevices.size()) {
      error = "ERR no device " + token + " (the scenario has " + std::to_string(FDevices.size()) + ")";
      return nullptr;
    }
    return FDevices[static_cast<std::size_t>(*n)].get();
  }
  const auto a = ParseInt(token);
  if (!a) {
    error = "ERR not an address: " + token;
    return nullptr;
  }
  TSimDevice* d = Device(static_cast<int>(*a));
  if (!d) error = "ERR no device at address " + token;
  return d;
}

// "inject" without arguments and "latency" with one work without a device, so they are handled
// first. Their table entries cover the per-device forms, e.g. "inject 3" and "latency 3 50".
// Argument counts are checked before the device is looked up.
std::string TSimNetwork::Control(std::string_view command) {
  const auto t = Tokens(command);
  if (t.empty()) return "ERR empty command";
  const std::string& c = t[0];
  const auto argc = t.size() - 1;
  std::string err;
  auto usage = [&](const char* u) { return std::string("ERR usage: ") + u; };

  if (c == "help") return kHelp;
  if (c == "time") return std::to_string(FNow);
  if (c == "list") {
    if (argc != 0) return usage("list");
    std::string out;
    for (const auto& d : FDevices) {
      if (!out.empty()) out += '\n';
      out += std::to_string(d->Addr()) + " " + std::string(ModelName(d->Model())) + " \"" + d->Ident() + "\"";
      // The serial is shown for the same devices that answer who-is-there.
      if (d->TakesAddress() || d->Config().Serial) out += " serial=" + Hex8(d->Serial());
      if (d->Streaming()) out += " streaming";
      const auto& f = d->Faults();
      if (f.Silenced) out += " silenced";
      if (f.Drop > 0) out += " drop=" + FixedText(f.Drop, 3);
      if (f.Corrupt > 0) out += " corrupt=" + std::to_string(f.Corrupt);
      out += " latency=" + std::to_string(LatencyOf(*d));
    }
    return out;
  }
  if (c == "inject" && argc == 0) {
    InjectAll(nullptr);
    return "OK";
  }
  if (c == "latency" && argc == 1) {
    const auto ms = ParseInt(t[1]);
    if (!ms || *ms < 0 || *ms > 60000) return "ERR latency must be 0 to 60000 ms";
    // Events already queued keep their delivery times.
    FScenario.Latency = *ms;
    return "OK";
  }

  struct TCmd {
    const char* Name;
    std::size_t MinArgs, MaxArgs;
    const char* Usage;
  };
  static const TCmd kCmds[] = {
      {"props", 1, 1, "props <dev>"},
      {"get", 2, 2, "get <dev> <prop>"},
      {"set", 2, 3, "set <dev> <prop> [value]"},
      {"status", 3, 3, "status <dev> <prop> <value>"},
      {"silence", 1, 1, "silence <dev>"},
      {"wake", 1, 1, "wake <dev>"},
      {"drop", 2, 2, "drop <dev> <probability 0..1>"},
      {"corrupt", 1, 2, "corrupt <dev> [count|off]"},
      {"latency", 2, 2, "latency [<dev>] <ms>"},
      {"stop-stream", 1, 1, "stop-stream <dev>"},
      {"start-stream", 1, 1, "start-stream <dev>"},
      {"inject", 1, 1, "inject [<dev>]"},
      {"mark", 1, 1, "mark <dev>"},
  };
  const TCmd* cmd = nullptr;
  for (const auto& k : kCmds)
    if (c == k.Name) cmd = &k;
  if (!cmd) return "ERR unknown command " + c + " (try help)";
  if (argc < cmd->MinArgs || argc > cmd->MaxArgs) return usage(cmd->Usage);
  TSimDevice* d = ControlDevice(t[1], err);
  if (!d) return err;
  auto prop = [&](const std::string& name) -> TSimProperty* {
    TSimProperty* p = d->Prop(name);
    if (!p) err = "ERR device " + t[1] + " has no property " + name;
    return p;
  };

  if (c == "props") {
    std::string out;
    for (const auto& p : d->Props()) {
      if (!out.empty()) out += '\n';
      out += std::to_string(p.Id()) + " " + p.Name() + " " + p.Type() + " " + (p.Input() ? "in" : "") +
             (p.Input() && p.Output() ? "/" : "") + (p.Output() ? "out" : "");
      if (p.Size() > 0 || p.IsProgram()) out += " " + *d->ReadText(p.Name());
    }
    return out;
  }
  if (c == "get") {
    TSimProperty* p = prop(t[2]);
    if (!p) return err;
    if (p->IsCommand()) return "ERR " + t[2] + " is a command";
    if (!p->IsProgram() && p->Size() == 0) return "ERR " + t[2] + " has a value of unknown type " + p->Type();
    return *d->ReadText(t[2]);
  }
  if (c == "set") {
    TSimProperty* p = prop(t[2]);
    if (!p) return err;
    if (!p->Input()) return "ERR " + t[2] + " is not an input object";
    if (p->IsCommand()) {
      if (argc == 3) return "ERR " + t[2] + " is a command and takes no value";
      // Counted and reported to the model like a workstation write.
      d->Write(t[2]);
      return "OK";
    }
    // Program memories and values of unknown type have size zero and cannot be set here.
    if (p->Size() == 0) return "ERR " + t[2] + " cannot be set from here";
    if (argc != 3) return "ERR " + t[2] + " needs a value";
    const auto v = ParseNumber(t[3]);
    if (!v) return "ERR not a number: " + t[3];
    d->Write(t[2], *v);
    return "OK";
  }
  if (c == "status") {
    TSimProperty* p = prop(t[2]);
    if (!p) return err;
    if (p->Size() == 0) return "ERR " + t[2] + " has no value";
    const auto v = ParseNumber(t[3]);
    if (!v) return "ERR not a number: " + t[3];
    // Works on outputs too, since Force ignores direction.
    d->Force(t[2], *v);
    return "OK";
  }
  if (c == "silence" || c == "wake") {
    // Silencing also drops the device's messages already queued, because delivery checks the flag
    // again.
    d->Faults().Silenced = c == "silence";
    return "OK";
  }
  if (c == "drop") {
    const auto p = ParseNumber(t[2]);
    if (!p || *p < 0 || *p > 1) return "ERR the probability must be from 0 to 1";
    d->Faults().Drop = *p;
    return "OK";
  }
  if (c == "corrupt") {
    // Without a count, only the next message is damaged; "off" clears the count.
    int64_t n = 1;
    if (argc == 2) {
      if (t[2] == "off") {
        n = 0;
      } else {
        const auto v = ParseInt(t[2]);
        if (!v || *v < 0 || *v > 1000000) return "ERR the count must be 0 to 1000000 or off";
        n = *v;
      }
    }
    d->Faults().Corrupt = static_cast<int>(n);
    return "OK";
  }
  if (c == "latency") {
    const auto ms = ParseInt(t[2]);
    if (!ms || *ms < 0 || *ms > 60000) return "ERR latency must be 0 to 60000 ms";
    // Overrides the device's configured latency and the scenario's latency for this device.
    d->Faults().Latency = *ms;
    return "OK";
  }
  if (c == "stop-stream" || c == "start-stream") {
    if (!d->SetStreaming(c == "start-stream")) return "ERR device " + t[1] + " does not stream data";
    return "OK";
  }
  if (c == "inject") {
    d->Inject();
    return "OK";
  }
  if (c == "mark") {
    d->SendMark();
    return "OK";
  }
  return "ERR unknown command " + c;
}

}  // namespace elx::sim
