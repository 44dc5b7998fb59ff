#pragma once
// Numbers as text: always "." when writing; "." and "," accepted when reading.
#include <cstdint>
#include <string>
#include <string_view>

namespace elx {

// Shortest text that reads back to the same value at the value's own precision.
std::string FloatToStr(float v);
std::string FloatToStr(double v);
std::string FloatToStr(long double v);
// Day count as plain decimals rounded to at most 6 places, no exponent, no trailing zeros.
std::string DateTimeToStr(double days);
// Whole days since 1899-12-30 from a civil date (proleptic Gregorian), and back.
int64_t DaysFromCivil(int y, int m, int d);
void CivilFromDays(int64_t days, int& y, int& m, int& d);
// Fixed notation with `decimals` places showing at most `precision` significant digits (0: 10):
// the value is rounded to whichever is coarser, and places beyond the significant digits show
// as zeros. A value whose whole part (after rounding) has more digits than `precision` is
// written in scientific notation instead.
std::string FloatToStrFixed(double v, int decimals, int precision);

// Parsers throw EConvertError for text that is not a number; surrounding blanks are allowed.
double StrToFloat(std::string_view text);
int64_t StrToInt64(std::string_view text);
int32_t StrToInt(std::string_view text);  // also fails outside the signed 32-bit range
bool TryStrToFloat(std::string_view text, double& out);

std::string_view Trim(std::string_view s);
std::string UpperCase(std::string_view s);

}  // namespace elx
