#pragma once
// Serial frames as a detector sends them, for the acquisition tests.
#include <cstdint>
#include <cstring>
#include <vector>

#include "chromatogram/acq/AcqPacket.h"

namespace elx::test {

// 32 values first, first + step, ...
inline std::vector<float> Values(float first, float step) {
  std::vector<float> v;
  for (int i = 0; i < kAcqPacketValues; ++i) v.push_back(first + step * float(i));
  return v;
}

// 138 bytes: four zero bytes, byte 4, the address, the kind and 32 little-endian singles.
inline std::vector<uint8_t> Frame(uint8_t addr, uint8_t kind, const std::vector<float>& values) {
  std::vector<uint8_t> f(138, 0);
  f[4] = 0;
  f[5] = addr;
  f[6] = kind;
  for (size_t i = 0; i < values.size() && i < size_t(kAcqPacketValues); ++i) {
    uint32_t bits;
    std::memcpy(&bits, &values[i], 4);
    for (int b = 0; b < 4; ++b) f[7 + 4 * i + size_t(b)] = uint8_t(bits >> (8 * b));
  }
  return f;
}

}  // namespace elx::test
