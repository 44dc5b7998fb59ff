#include "chromatogram/acq/SerialFramer.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace elx {

std::optional<TAcqPacket> TSerialFramer::Feed(uint8_t byte, uint32_t now) {
  if (FCount < kPreamble && byte != 0) {
    // Not a preamble: the frame starts again with the next zero byte.
    FCount = 0;
    if (++FNoise >= kFrameSize) {
      if (FLog) FLog("DoApexChar: Too many non packet bytes received -" + std::to_string(FNoise));
      FNoise = 0;
    }
    return std::nullopt;
  }
  if (FCount == 0) FFrameStart = FLastByte;
  FFrame[size_t(FCount++)] = byte;
  FLastByte = now;
  if (FCount < kFrameSize) return std::nullopt;

  FCount = 0;
  const uint8_t kind = FFrame[6];
  if (kind != uint8_t(TAcqPacketKind::Data) && FLog)
    FLog("DoApexChar: Invalid ID byte - " + std::to_string(kind) + " x " +
         std::to_string(int(TAcqPacketKind::Data)));
  return Packet(kFrameSize);
}

// The packet of the first `bytes` bytes of the frame: its whole values.
TAcqPacket TSerialFramer::Packet(int bytes) const {
  TAcqPacket p;
  p.Source = FFrame[5];
  p.Kind = FFrame[6];
  p.NetLayout = false;
  p.Count = uint8_t(std::clamp((bytes - kValuesAt) / 4, 0, kAcqPacketValues));
  for (int i = 0; i < p.Count; ++i) {
    const uint8_t* b = &FFrame[size_t(kValuesAt + 4 * i)];
    const uint32_t bits = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    std::memcpy(&p.Values[size_t(i)], &bits, 4);
  }
  p.FirstTick = FFrameStart;
  p.LastTick = FLastByte;
  return p;
}

std::optional<TAcqPacket> TSerialFramer::Partial() const {
  if (FCount <= kValuesAt || FFrame[6] != uint8_t(TAcqPacketKind::Data)) return std::nullopt;
  TAcqPacket p = Packet(FCount);
  if (p.Count == 0) return std::nullopt;
  return p;
}

void TSerialFramer::Reset() {
  FCount = 0;
  FNoise = 0;
}

}  // namespace elx
