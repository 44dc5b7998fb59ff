/*
 * Turns 32-bit record tags back into text: the raw bytes lowest first, an escaped printable form,
 * a form with trailing zeros stripped, and a file extension. Bytes outside 0x20–0x7E print as \xNN
 * in uppercase hex.
 */
#include "core/RecID.h"

namespace elx {

std::string RecIDToStr(TRecID id) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = char((id >> (8 * i)) & 0xFF);
  // Only the last byte is checked. A tag made from three characters yields those three, while
  // earlier zero bytes stay in the string.
  if (s[3] == '\0') s.pop_back();
  return s;
}

static std::string Escaped(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string RecIDToPrintable(TRecID id) { return Escaped(RecIDToStr(id)); }

std::string RecIDToDetail(TRecID id) {
  std::string s = RecIDToStr(id);
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return Escaped(s);
}

std::string RecIDToExt(TRecID id) {
  std::string s = RecIDToStr(id);
  // Shorter tag text is used as it is, so a two-character tag gives "." plus two characters.
  if (s.size() > 3) s.resize(3);
  return "." + s;
}

}  // namespace elx
