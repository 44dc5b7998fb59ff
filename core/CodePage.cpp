#include "core/CodePage.h"

#include <array>
#include <cstdio>
#include <optional>

namespace elx {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr char32_t kInvalid = 0xFFFD;

// The characters of the bytes 0x80 to 0x9F; 0 where the code page has none (those bytes read
// back as the control character of the same number, which is taken for them).
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::optional<char> ToCodePage(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
  for (size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == c || (kHigh[i] == 0 && c == 0x80 + i)) return char(0x80 + i);
  return std::nullopt;
}

// The code point at `i` (advanced past it); nothing for bytes that are no UTF-8 (`i` advanced by
// one byte).
std::optional<char32_t> Decode(std::string_view s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int length = 0;
  char32_t c = 0, least = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, c = b0 & 0x1F, least = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, c = b0 & 0x0F, least = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, c = b0 & 0x07, least = 0x10000;
  } else {
    ++i;
    return std::nullopt;
  }
  if (i + size_t(length) > s.size()) {
    ++i;
    return std::nullopt;
  }
  for (int k = 1; k < length; ++k) {
    const unsigned char b = byte(i + size_t(k));
    if ((b & 0xC0) != 0x80) {
      ++i;
      return std::nullopt;
    }
    c = (c << 6) | (b & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return std::nullopt;
  }
  i += size_t(length);
  return c;
}

// Valid UTF-8 with at least one character beyond ASCII.
bool LooksLikeUtf8(std::string_view s) {
  bool beyondAscii = false;
  for (size_t i = 0; i < s.size();) {
    const std::optional<char32_t> c = Decode(s, i);
    if (!c) return false;
    beyondAscii = beyondAscii || *c >= 0x80;
  }
  return beyondAscii;
}

}  // namespace

TRecordText TextFileToRecordText(std::string_view bytes) {
  TRecordText r;
  const bool marked = bytes.starts_with(kBom);
  if (marked) bytes.remove_prefix(kBom.size());
  if (!marked && !LooksLikeUtf8(bytes)) {
    r.Text = std::string(bytes);
    return r;
  }
  r.FromUtf8 = true;
  r.Text.reserve(bytes.size());
  int line = 1;
  for (size_t i = 0; i < bytes.size();) {
    const char32_t c = Decode(bytes, i).value_or(kInvalid);
    if (const std::optional<char> b = c == kInvalid ? std::nullopt : ToCodePage(c)) {
      r.Text += *b;
    } else {
      r.Text += '?';
      r.Replaced.push_back({line, c});
    }
    if (c == '\n') ++line;
  }
  return r;
}

std::string UnmappedCodes(const std::vector<TUnmappedChar>& replaced, int line) {
  std::string codes;
  for (const TUnmappedChar& u : replaced) {
    if (u.Line != line) continue;
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(u.Code));
    if (!codes.empty()) codes += ' ';
    codes += buf;
  }
  return codes;
}

}  // namespace elx
