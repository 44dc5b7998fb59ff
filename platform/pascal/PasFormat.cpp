// Number texts and Format.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/pascal/PasRtl.h"

namespace elx::pas::impl {

namespace {

// Mantissa digits and decimal exponent of the shortest text that reads back as v (v finite,
// not zero): v = 0.d1d2d3... * 10^exp10 expressed as digits "d1d2d3" and the exponent of d1.
void ShortestDigits(double v, std::string& digits, int& exp10) {
  char buf[64];
  // to_chars with no precision gives the shortest text that reads back exactly. For example,
  // 1234.5 gives "1.2345e+03", which yields digits "12345" and exp10 3.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string s(buf, res.ptr);
  size_t e = s.find('e');
  std::string mant = s.substr(0, e);
  exp10 = std::stoi(s.substr(e + 1));
  digits.clear();
  for (char c : mant)
    if (c >= '0' && c <= '9') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

// "1.5E20" style exponent: no '+', no leading zeros.
std::string WithExponent(const std::string& digits, int exp10) {
  // digits must not be empty. For example, "15" with 20 gives "1.5E20", and "1" with -7 gives
  // "1E-7".
  std::string out(1, digits[0]);
  if (digits.size() > 1) out += "." + digits.substr(1);
  out += "E" + std::to_string(exp10);
  return out;
}

// Pads with spaces up to width, capped at 4096; text longer than width is never cut.
std::string Pad(std::string s, int width, bool left) {
  if (width > 4096) width = 4096;
  if (static_cast<int>(s.size()) < width) {
    std::string fill(static_cast<size_t>(width) - s.size(), ' ');
    s = left ? s + fill : fill + s;
  }
  return s;
}

// Tidies printf's exponent ("1.5E+020" / "1.5e+20") into "1.5E20".
std::string TidyExponent(std::string s) {
  size_t e = s.find_first_of("eE");
  if (e == std::string::npos) return s;
  std::string mant = s.substr(0, e);
  std::string ex = s.substr(e + 1);
  // The sign is kept only when negative, and leading zeros are stripped down to one digit. For
  // example, "1.5e-007" becomes "1.5E-7" and "2E+000" becomes "2E0".
  bool neg = !ex.empty() && ex[0] == '-';
  if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) ex.erase(0, 1);
  while (ex.size() > 1 && ex[0] == '0') ex.erase(0, 1);
  return mant + "E" + (neg ? "-" : "") + ex;
}

}  // namespace

// Plain decimal is used for exponents -5 through 14, and E notation otherwise. For example,
// 0.00012 has digits "12" and exp10 -4, giving "0." + "000" + "12". 1200 has digits "12" and exp10
// 3, so it is padded to "1200". 123.45 is split after three digits, and 1e15 gives "1E15".
std::string FloatToText(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  if (v == 0) return "0";
  std::string digits;
  int exp10 = 0;
  std::string sign = v < 0 ? "-" : "";
  ShortestDigits(std::fabs(v), digits, exp10);
  if (exp10 >= 15 || exp10 < -5) return sign + WithExponent(digits, exp10);
  std::string out;
  if (exp10 < 0) {
    out = "0." + std::string(static_cast<size_t>(-exp10 - 1), '0') + digits;
  } else if (static_cast<int>(digits.size()) <= exp10 + 1) {
    out = digits + std::string(static_cast<size_t>(exp10 + 1) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<size_t>(exp10 + 1)) + "." + digits.substr(static_cast<size_t>(exp10 + 1));
  }
  return sign + out;
}

// Each % spec takes an optional '-' for left alignment, a width, a .precision and a conversion
// letter (d u x s f n e g, in either case); "%%" writes '%'. Arguments are consumed in order, and
// unused extras are ignored. On any failure, out holds an error message instead of the result, and
// false is returned.
bool FormatText(const std::string& fmt, const std::vector<TFormatArg>& args, std::string& out) {
  out.clear();
  size_t next = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (++i >= fmt.size()) {
      out = "Format: '%' at the end of the format";
      return false;
    }
    if (fmt[i] == '%') {
      out += '%';
      continue;
    }
    bool left = false;
    if (fmt[i] == '-') {
      left = true;
      ++i;
    }
    int width = 0, prec = -1;
    while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
      // Width and precision saturate at 100000, so long digit runs cannot overflow int.
      width = std::min(width * 10 + (fmt[i] - '0'), 100000);
      ++i;
    }
    if (i < fmt.size() && fmt[i] == '.') {
      prec = 0;
      ++i;
      while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
        prec = std::min(prec * 10 + (fmt[i] - '0'), 100000);
        ++i;
      }
    }
    if (i >= fmt.size()) {
      out = "Format: incomplete format specifier";
      return false;
    }
    char type = static_cast<char>(std::tolower(static_cast<unsigned char>(fmt[i])));
    if (next >= args.size()) {
      out = "Format: not enough arguments for '" + fmt.substr(0, 80) + "'";
      return false;
    }
    const TFormatArg& a = args[next++];
    std::string piece;
    char buf[512];
    switch (type) {
      case 'd':
      case 'u':
        if (a.IsFloat || a.IsStr) {
          out = "Format: %d needs an integer argument";
          return false;
        }
        // The magnitude is taken as unsigned, so INT64_MIN negates without overflow. Precision
        // zero-pads the digits before the sign is added, e.g. -42 with "%.5d" gives "-00042".
        piece = std::to_string(a.I < 0 ? -static_cast<uint64_t>(a.I) : static_cast<uint64_t>(a.I));
        if (prec > 0 && static_cast<int>(piece.size()) < std::min(prec, 4096)) piece.insert(0, static_cast<size_t>(std::min(prec, 4096)) - piece.size(), '0');
        if (a.I < 0) piece.insert(0, "-");
        break;
      case 'x': {
        if (a.IsFloat || a.IsStr) {
          out = "Format: %x needs an integer argument";
          return false;
        }
        // Negative values print as their 64-bit two's complement in upper case, e.g. -1 gives
        // "FFFFFFFFFFFFFFFF".
        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(a.I));
        piece = buf;
        if (prec > 0 && static_cast<int>(piece.size()) < std::min(prec, 4096)) piece.insert(0, static_cast<size_t>(std::min(prec, 4096)) - piece.size(), '0');
        break;
      }
      case 's':
        // %s accepts any argument kind, and a precision truncates the text to that many bytes.
        if (a.IsStr) piece = a.S;
        else if (a.IsFloat) piece = FloatToText(a.F);
        else piece = std::to_string(a.I);
        if (prec >= 0 && static_cast<size_t>(prec) < piece.size()) piece.resize(static_cast<size_t>(prec));
        break;
      case 'f':
      case 'n':
      case 'e':
      case 'g': {
        if (a.IsStr) {
          out = std::string("Format: %") + type + " needs a number argument";
          return false;
        }
        double v = a.IsFloat ? a.F : static_cast<double>(a.I);
        // p stays negative when no precision was given. Each branch then picks its own default:
        // shortest text for %g, 15 digits for %e, and 2 decimals for %f and %n, which share the
        // same output.
        int p = std::min(prec, 300);
        if (type == 'g') {
          if (prec < 0) piece = FloatToText(v);
          else piece = TidyExponent((std::snprintf(buf, sizeof buf, "%.*G", p == 0 ? 1 : p, v), buf));
        } else if (type == 'e') {
          piece = TidyExponent((std::snprintf(buf, sizeof buf, "%.*E", p < 0 ? 15 : p, v), buf));
        } else {
          std::snprintf(buf, sizeof buf, "%.*f", p < 0 ? 2 : p, v);
          piece = buf;
          // A full buffer means the text was cut, e.g. 1e300 with "%.300f" needs over 600
          // characters. In that case the shortest form is used instead.
          if (std::string_view(buf).size() >= sizeof buf - 1) piece = FloatToText(v);
        }
        break;
      }
      default:
        out = std::string("Format: unknown conversion '%") + fmt[i] + "'";
        return false;
    }
    out += Pad(std::move(piece), width, left);
    // Checked after every piece, so an oversized result fails as soon as it passes MaxStringBytes.
    if (out.size() > MaxStringBytes) {
      out = "Format: result too long";
      return false;
    }
  }
  return true;
}

// Trims bytes up to space at both ends, then accepts an optional sign and a "$" or "0x" hex
// prefix. Anything left over after the digits, or an empty text, fails. For example, "-$80" gives
// -128, and "-9223372036854775808" is accepted although its magnitude exceeds INT64_MAX.
bool TextToInt(const std::string& text, int64_t& v) {
  size_t a = 0, b = text.size();
  while (a < b && static_cast<unsigned char>(text[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(text[b - 1]) <= ' ') --b;
  if (a == b) return false;
  bool neg = false;
  if (text[a] == '+' || text[a] == '-') {
    neg = text[a] == '-';
    ++a;
  }
  int base = 10;
  if (a < b && text[a] == '$') {
    base = 16;
    ++a;
  } else if (a + 1 < b && text[a] == '0' && (text[a + 1] == 'x' || text[a + 1] == 'X')) {
    base = 16;
    a += 2;
  }
  if (a == b) return false;
  uint64_t u = 0;
  auto res = std::from_chars(text.data() + a, text.data() + b, u, base);
  if (res.ec != std::errc() || res.ptr != text.data() + b) return false;
  if (neg) {
    if (u > static_cast<uint64_t>(INT64_MAX) + 1) return false;
    // Unsigned negation wraps, so u = 2^63 yields INT64_MIN.
    v = static_cast<int64_t>(0 - u);
  } else {
    if (u > static_cast<uint64_t>(INT64_MAX)) return false;
    v = static_cast<int64_t>(u);
  }
  return true;
}

bool TextToFloat(const std::string& text, double& v) {
  size_t a = 0, b = text.size();
  while (a < b && static_cast<unsigned char>(text[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(text[b - 1]) <= ' ') --b;
  // from_chars rejects a leading '+', so it is skipped here. A '-' is left for from_chars to read.
  if (a < b && text[a] == '+') ++a;
  if (a == b) return false;
  auto res = std::from_chars(text.data() + a, text.data() + b, v);
  return res.ec == std::errc() && res.ptr == text.data() + b;
}

double RoundHalfEven(double v) {
  // Ties are then moved to the even neighbour: 2.5 rounds to 3 first, but is a tie, so the result
  // is 2*round(1.25) = 2. Likewise 3.5 gives 4 and -2.5 gives -2.
  double r = std::round(v);  // half away from zero
  if (std::fabs(v - std::trunc(v)) == 0.5) r = 2.0 * std::round(v / 2.0);
  return r;
}

}  // namespace elx::pas::impl
