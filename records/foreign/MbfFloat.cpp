#include "records/foreign/MbfFloat.h"

#include <cmath>

namespace elx {

float MbfToIeee(const TMbfSingle& mbf) {
  const int exponent = mbf[3];
  if (exponent == 0) return 0.0f;
  const uint32_t mantissa = uint32_t(mbf[0]) | uint32_t(mbf[1]) << 8 | uint32_t(mbf[2] & 0x7F) << 16;
  // 1.mmm x 2^(exponent - 129): exact in a double, rounded once when taken to a single.
  const double magnitude = std::ldexp(double(mantissa | 0x800000u), exponent - 129 - 23);
  return float((mbf[2] & 0x80) ? -magnitude : magnitude);
}

TMbfSingle IeeeToMbf(float value) {
  if (std::isnan(value) || value == 0.0f) return {0, 0, 0, 0};
  const bool negative = std::signbit(value);
  const uint8_t sign = negative ? 0x80 : 0x00;
  constexpr TMbfSingle kLargest = {0xFF, 0xFF, 0x7F, 0xFF};
  if (std::isinf(value)) return {kLargest[0], kLargest[1], uint8_t(kLargest[2] | sign), kLargest[3]};
  int e = 0;
  // value = f x 2^e with 0.5 <= |f| < 1: exactly the MBF form 0.1mmm x 2^(exponent - 128).
  const double f = std::frexp(std::fabs(double(value)), &e);
  const int exponent = e + 128;
  if (exponent > 255) return {kLargest[0], kLargest[1], uint8_t(kLargest[2] | sign), kLargest[3]};
  if (exponent < 1) return {0, 0, 0, 0};
  // 24 significant bits (a single has no more); the leading one is the hidden bit.
  const uint32_t bits = uint32_t(std::ldexp(f, 24)) & 0x7FFFFFu;
  return {uint8_t(bits), uint8_t(bits >> 8), uint8_t((bits >> 16) | sign), uint8_t(exponent)};
}

}  // namespace elx
