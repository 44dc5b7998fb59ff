#pragma once
// Frames of a detector that sends on a serial line on its own: 138 bytes, four zero bytes, the
// address in byte 5, the kind in byte 6 and 32 little-endian singles from byte 7.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "chromatogram/acq/AcqPacket.h"

namespace elx {

class TSerialFramer {
 public:
  static constexpr int kFrameSize = 138;
  static constexpr int kPreamble = 4;
  static constexpr int kValuesAt = 7;

  using TLog = std::function<void(std::string_view)>;
  explicit TSerialFramer(TLog log = {}) : FLog(std::move(log)) {}

  // Takes one received byte at the tick `now` (ms); a completed frame comes back as a packet,
  // whatever its kind (the caller keeps start events and data and drops the rest).
  std::optional<TAcqPacket> Feed(uint8_t byte, uint32_t now);
  // The whole values of a data frame in progress as a short packet (Count below 32), for a run
  // that ends or is suspended before the frame is complete; the frame goes on. Nothing while
  // the frame's kind has not come or is not data.
  std::optional<TAcqPacket> Partial() const;
  // Forgets a frame in progress.
  void Reset();
  int Assembled() const { return FCount; }

 private:
  TLog FLog;
  std::array<uint8_t, kFrameSize> FFrame{};
  int FCount = 0;
  TAcqPacket Packet(int bytes) const;
  int FNoise = 0;  // non-zero bytes where the preamble was expected
  uint32_t FFrameStart = 0;
  uint32_t FLastByte = 0;
};

}  // namespace elx
