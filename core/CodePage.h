#pragma once
// Text files written by other programs as UTF-8, taken into record texts (Windows-1252).
#include <string>
#include <string_view>
#include <vector>

namespace elx {

// A character of a text that Windows-1252 cannot hold; it was replaced by "?".
struct TUnmappedChar {
  int Line = 0;        // from 1
  char32_t Code = 0;   // U+FFFD for bytes that are no UTF-8
};

struct TRecordText {
  std::string Text;  // Windows-1252 bytes
  bool FromUtf8 = false;
  std::vector<TUnmappedChar> Replaced;  // in the order of the text
};

// The bytes of a text file as record text. A file that starts with the UTF-8 byte order mark,
// or that is valid UTF-8 and holds characters beyond ASCII, is UTF-8: the mark is dropped and
// the characters are converted, those Windows-1252 cannot hold (and, after a mark, bytes that
// are no UTF-8) replaced by "?" and listed. Any other file is Windows-1252 already and is kept
// as it is.
TRecordText TextFileToRecordText(std::string_view bytes);

// The replaced characters of one line as "U+4E2D U+6587".
std::string UnmappedCodes(const std::vector<TUnmappedChar>& replaced, int line);

}  // namespace elx
