/*
 * Number, date and text conversions: serial day numbers and calendar dates, floats printed in
 * shortest, date and fixed-decimal forms, and parsers that throw EConvertError on text they cannot
 * read in full. NaN and infinities print as "NAN", "INF" and "-INF", the spellings TryStrToFloat
 * reads back.
 */
#include "core/NumText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/EVXObj.h"

namespace elx {

// Years are counted from March so that the leap day falls last. For 1970-03-01: era 4, yoe 370,
// doy 0, doe 135139, giving 584388+135139-719468+25569 = 25628, which is 59 days after January 1.
int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * unsigned(m + (m > 2 ? -3 : 9)) + 2) / 5 + unsigned(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468 + 25569;  // 1970-01-01 is day 25569
}

// This is the inverse of DaysFromCivil. mp counts months from March, so mp 10 and 11 are January
// and February, and the (m <= 2) term moves them into the next year.
void CivilFromDays(int64_t days, int& y, int& m, int& d) {
  const int64_t z = days - 25569 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(int64_t(yoe) + era * 400 + (m <= 2));
}

// std::to_chars with no format gives the shortest text that reads back to the same value.
template <class T>
static std::string Shortest(T v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string FloatToStr(float v) { return Shortest(v); }
std::string FloatToStr(double v) { return Shortest(v); }
std::string FloatToStr(long double v) { return Shortest(v); }

// Trailing zeros and a bare point are cut: 25569.5 prints "25569.500000" and returns "25569.5",
// and "-0.000000" becomes "0".
std::string DateTimeToStr(double days) {
  if (!std::isfinite(days)) return Shortest(days);
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.6f", days);
  std::string s(buf);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0" || s.empty()) s = "0";
  return s;
}

// Precision counts significant digits (default 10, at most 30), and decimals the places after the
// point (0 to 30). For example, 12345678901 at precision 10 has 11 integer digits and returns
// "1.234567890E+10".
std::string FloatToStrFixed(double v, int decimals, int precision) {
  if (!std::isfinite(v)) return Shortest(v);
  if (precision <= 0) precision = 10;
  if (precision > 30) precision = 30;
  if (decimals < 0) decimals = 0;
  if (decimals > 30) decimals = 30;
  auto scientific = [&] {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*E", precision - 1, v);
    return std::string(buf);
  };
  double mag = std::fabs(v);
  if (mag >= 1 && std::floor(std::log10(mag)) + 1 > precision) return scientific();
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s(buf);
  size_t first = s.find_first_of("123456789");
  if (first == std::string::npos) {
    if (s[0] == '-') s.erase(0, 1);  // no "-0.00"
    return s;
  }
  size_t significant = 0;
  for (size_t i = first; i < s.size(); ++i)
    if (s[i] >= '0' && s[i] <= '9') ++significant;
  if (significant <= size_t(precision)) return s;

  // The significant digits end before the last place: round there instead (one rounding of the
  // value itself) and fill the places after them with zeros.
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, v);
  std::string e(buf);  // [-]d.ddde[+-]xx
  size_t ePos = e.find('e');
  // 99999.7 at precision 5 with one decimal rounds to "1.0000e+05"; the exponent is 5, so it
  // returns "1.0000E+05".
  int exponent = std::atoi(e.c_str() + ePos + 1);
  if (exponent + 1 > precision) return scientific();  // rounding carried into one more digit
  // For example, 1.23456789012 with 12 decimals and precision 5 gives "1.2346e+00" and digits
  // "12346", and returns "1.234600000000".
  std::string digits;
  for (size_t i = 0; i < ePos; ++i)
    if (e[i] >= '0' && e[i] <= '9') digits += e[i];
  auto digitAt = [&](int k) { return k >= 0 && k < int(digits.size()) ? digits[size_t(k)] : '0'; };
  std::string out = v < 0 ? "-" : "";
  // A negative exponent leaves the integer part "0", and digitAt supplies the leading zeros:
  // 0.000123456 with 8 decimals and precision 3 gives "1.23e-04" and returns "0.00012300".
  if (exponent < 0) {
    out += '0';
  } else {
    for (int k = 0; k <= exponent; ++k) out += digitAt(k);
  }
  if (decimals > 0) {
    out += '.';
    for (int j = 1; j <= decimals; ++j) out += digitAt(exponent + j);
  }
  return out;
}

// Every byte up to ' ', control characters included, is trimmed, while bytes above 0x7F count as
// text.
std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return r;
}

bool TryStrToFloat(std::string_view text, double& out) {
  std::string t(Trim(text));
  for (char& c : t)
    if (c == ',') c = '.';
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = b + t.size();
  // from_chars rejects a leading '+', so it is skipped here. The special words compare
  // upper-cased, so "inf" and "NaN" are accepted, and a comma already reads as the decimal point.
  if (*b == '+') ++b;
  std::string up = UpperCase(std::string_view(b, size_t(e - b)));
  if (up == "NAN" || up == "-NAN") { out = std::numeric_limits<double>::quiet_NaN(); return true; }
  if (up == "INF") { out = std::numeric_limits<double>::infinity(); return true; }
  if (up == "-INF") { out = -std::numeric_limits<double>::infinity(); return true; }
  auto r = std::from_chars(b, e, out);
  // from_chars leaves out untouched when the value is out of range, so strtod supplies it; the
  // text must still be consumed in full.
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero, overflow as infinity of the sign.
    bool neg = *b == '-';
    double probe = std::strtod(std::string(b, e).c_str(), nullptr);
    out = std::isinf(probe) ? (neg ? -probe : probe) : probe;
    return r.ptr == e;
  }
  return r.ec == std::errc() && r.ptr == e;
}

double StrToFloat(std::string_view text) {
  double v;
  if (!TryStrToFloat(text, v))
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return v;
}

// Accepts an optional sign, then a '$' or "0x" hex prefix or plain decimal digits, with nothing
// after them. Negatives reach a magnitude of 2^63, so "-$8000000000000000" gives INT64_MIN.
int64_t StrToInt64(std::string_view text) {
  std::string_view t = Trim(text);
  int64_t v = 0;
  bool ok = false;
  if (!t.empty()) {
    bool neg = false;
    std::string_view d = t;
    if (d[0] == '-' || d[0] == '+') { neg = d[0] == '-'; d.remove_prefix(1); }
    int base = 10;
    if (!d.empty() && d[0] == '$') { base = 16; d.remove_prefix(1); }
    else if (d.size() > 1 && d[0] == '0' && (d[1] == 'x' || d[1] == 'X')) { base = 16; d.remove_prefix(2); }
    uint64_t u = 0;
    auto r = std::from_chars(d.data(), d.data() + d.size(), u, base);
    if (!d.empty() && r.ec == std::errc() && r.ptr == d.data() + d.size()) {
      if (!neg && u <= uint64_t(std::numeric_limits<int64_t>::max())) { v = int64_t(u); ok = true; }
      if (neg && u <= uint64_t(std::numeric_limits<int64_t>::max()) + 1) { v = int64_t(0 - u); ok = true; }
    }
  }
  if (!ok) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return v;
}

int32_t StrToInt(std::string_view text) {
  // For example, "4294967295" gives -1 and "$80000000" gives INT32_MIN, while "4294967296" and
  // anything below -2^31 throw.
  int64_t v = StrToInt64(text);
  // Unsigned 32-bit texts (flag words written as Cardinal) wrap like the original integer cast.
  if (v < std::numeric_limits<int32_t>::min() || v > int64_t(std::numeric_limits<uint32_t>::max()))
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return int32_t(uint32_t(v));
}

}  // namespace elx
