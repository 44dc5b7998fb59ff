#pragma once
// The 4-byte single of the MBF floating-point format of early BASIC interpreters, and IEEE
// singles. MBF bytes in file order: 0..2 the mantissa (little-endian, 23 bits below a hidden
// leading 1; bit 7 of byte 2 is the sign), byte 3 the exponent biased by 128, the value being
// 0.1mmm (binary) x 2^(exponent - 128); exponent 0 is the value 0. 1.0 is 00 00 00 81.
#include <array>
#include <cstdint>

namespace elx {

using TMbfSingle = std::array<uint8_t, 4>;

// Every MBF single is an IEEE value: the smallest ones (exponents 1 and 2) become subnormal
// singles, rounded to nearest. An exponent of 0 gives 0 whatever the other bytes hold.
float MbfToIeee(const TMbfSingle& mbf);

// MBF has no infinities, no NaN and no subnormals, and its range ends one binary order below
// IEEE's. So: NaN gives 0; infinities and magnitudes above the largest MBF single give the
// largest one with the value's sign; magnitudes below the smallest MBF single (2^-128) give 0.
// Every other value is exact.
TMbfSingle IeeeToMbf(float value);

}  // namespace elx
