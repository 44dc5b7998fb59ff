#pragma once
// Record tags: four ASCII characters in a 32-bit integer, first character in the lowest byte.
#include <cstdint>
#include <string>
#include <string_view>

namespace elx {

using TRecID = uint32_t;

// Copies the first (at most) four characters into a zeroed integer.
constexpr TRecID StrToRecID(std::string_view s) {
  TRecID id = 0;
  for (size_t i = 0; i < s.size() && i < 4; ++i)
    id |= TRecID(static_cast<unsigned char>(s[i])) << (8 * i);
  return id;
}

// The four bytes as characters; a trailing zero byte (only the last one) is dropped.
std::string RecIDToStr(TRecID id);
// The tag text for messages: like RecIDToStr, other non-printable bytes shown as \xNN.
std::string RecIDToPrintable(TRecID id);
// A tag named in a message detail: its characters without any trailing zero bytes (a short tag
// prints no padding), other non-printable bytes shown as \xNN.
std::string RecIDToDetail(TRecID id);
// "." and the first three characters of the tag text (VXAD gives ".VXA").
std::string RecIDToExt(TRecID id);

}  // namespace elx
