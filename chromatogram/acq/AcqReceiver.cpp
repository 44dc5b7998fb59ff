#include "chromatogram/acq/AcqReceiver.h"

#include <cstring>

#include "core/EVXObj.h"
#include "core/NumText.h"
#include "core/Services.h"
#include "net/VXDriver.h"

namespace elx {

namespace {
constexpr int32_t kFlagSkip = 0x0008;  // messages with this flag carry no detector data
}

TAcqReceiver::TAcqReceiver() = default;
TAcqReceiver::~TAcqReceiver() { Close(); }

std::vector<int32_t> TAcqReceiver::ParseAddrList(const std::string& list) {
  std::vector<int32_t> out;
  std::string word;
  auto flush = [&] {
    if (word.empty()) return;
    int32_t v = 0;
    try {
      v = StrToInt(word);
    } catch (const EConvertError&) {
      // not an address: counts as 0
    }
    out.push_back(v);
    word.clear();
  };
  for (char c : list) {
    if (c == ' ' || c == ',' || c == ';' || c == '\t')
      flush();
    else
      word += c;
  }
  flush();
  return out;
}

bool TAcqReceiver::Open(const std::string& addrList) {
  Close();
  const std::vector<int32_t> addrs = ParseAddrList(addrList);
  for (int32_t a : addrs)
    if (a == 0) {
      LogLine("ERR: vx_lcabs RcvInit - Zero detector addr");
      return false;
    }
  try {
    FDriver = std::make_unique<TVXDriver>("VX_DRV");
    for (int32_t a : addrs) FDriver->FilterAdd(a, int32_t(TAcqPacketKind::Data));
    FDriver->FilterAdd(0, int32_t(TAcqPacketKind::StartEvent));
  } catch (const std::exception& e) {
    LogLine(std::string("ERR: VXDriver.Create failed. ") + e.what());
    FDriver.reset();
    return false;
  }
  FAssembly.clear();
  FQueue.clear();
  return true;
}

void TAcqReceiver::Poll(uint32_t now) {
  if (!FDriver) return;
  if (FLost && !Reconnect()) return;
  try {
    PollMessages(now);
  } catch (const EVXDriverLost& e) {
    Lose(e);
  }
}

bool TAcqReceiver::TakeDriverLoss() {
  const bool news = FLossNews;
  FLossNews = false;
  return news;
}

void TAcqReceiver::Lose(const EVXDriverLost& failure) {
  // The program reports the stop once, for all its handles; the acquisition says what it did.
  FLossCause = DriverStopCause(failure);
  FLost = FLossNews = true;
  FRetry.Start(Services().Ticks ? Services().Ticks() : SystemTicks());
  FDriver->SetActive(false);
  FAssembly.clear();
}

bool TAcqReceiver::Reconnect() {
  const int64_t now = Services().Ticks ? Services().Ticks() : SystemTicks();
  if (!FRetry.Due(now)) return false;
  int osError = 0;
  if (!FDriver->Reconnect(osError)) {
    FRetry.Failed(now);
    return false;
  }
  FLost = false;
  return true;
}

void TAcqReceiver::PollMessages(uint32_t now) {
  while (FDriver->MessageAvailable()) {
    FDriver->MessageOpen();
    try {
      const TVXMsgInfo info = FDriver->CurrentMsgInfo();
      if ((info.Flags & kFlagSkip) == 0) {
        if (info.Command == int32_t(TAcqPacketKind::Data)) {
          TAssembly& a = AssemblyOf(info.SrcAddr);
          for (int32_t left = info.Length; left >= 4; left -= 4) {
            uint8_t b[4];
            if (FDriver->MessageReadBuf(b, 4) != 4) break;
            const uint32_t bits = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
            float v = 0;
            std::memcpy(&v, &bits, 4);
            if (a.Slot == 0) a.Packet.FirstTick = FClock;
            a.Packet.Values[size_t(a.Slot++)] = v;
            if (a.Slot == kAcqPacketValues) {
              FClock = now;
              a.Packet.LastTick = now;
              FQueue.push_back(a.Packet);
              a.Slot = 0;
            }
          }
        } else if (info.Command == int32_t(TAcqPacketKind::StartEvent)) {
          // The values before the event go out as they are; the next packet starts with the
          // first value after it.
          CutPackets(now);
          TAcqPacket ev;
          ev.Source = uint8_t(info.SrcAddr);
          ev.Kind = uint8_t(TAcqPacketKind::StartEvent);
          ev.NetLayout = true;
          ev.FirstTick = ev.LastTick = now;
          FQueue.push_back(ev);
        }
      }
    } catch (...) {
      FDriver->MessageClose();
      throw;
    }
    FDriver->MessageClose();
  }
}

void TAcqReceiver::CutPackets(uint32_t now) {
  for (TAssembly& a : FAssembly) {
    if (a.Slot == 0) continue;
    a.Packet.Count = uint8_t(a.Slot);
    a.Packet.LastTick = now;
    FQueue.push_back(a.Packet);
    a.Packet.Count = kAcqPacketValues;
    a.Slot = 0;
  }
}

TAcqReceiver::TAssembly& TAcqReceiver::AssemblyOf(int32_t source) {
  for (TAssembly& a : FAssembly)
    if (a.Packet.Source == uint8_t(source)) return a;
  TAssembly& a = FAssembly.emplace_back();
  a.Packet.Source = uint8_t(source);
  a.Packet.Kind = uint8_t(TAcqPacketKind::Data);
  a.Packet.NetLayout = true;
  return a;
}

bool TAcqReceiver::Read(TAcqPacket& out) {
  if (FQueue.empty()) return false;
  out = FQueue.front();
  FQueue.pop_front();
  return true;
}

void TAcqReceiver::Close() {
  FDriver.reset();
  FLost = FLossNews = false;
  FQueue.clear();
  FAssembly.clear();
}

}  // namespace elx
