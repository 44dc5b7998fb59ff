/*
 * Formats driver trace text with snprintf into fixed buffers: a message header, a byte dump and a
 * line prefixed with the handle.
 */
#include "net/DriverTrace.h"

#include <cstdio>

namespace elx {

std::string FormatMsgInfo(const TVXMsgInfo& info) {
  char text[128];
  std::snprintf(text, sizeof text, "DA:%3d SA:%3d CM:%3d F:$%08X L:%3d S:$%08X", int(info.DestAddr),
                int(info.SrcAddr), int(info.Command), unsigned(uint32_t(info.Flags)), int(info.Length),
                unsigned(uint32_t(info.Stamp)));
  return text;
}

std::string FormatTraceBytes(const uint8_t* data, std::size_t count) {
  std::string text;
  text.reserve(count * 4);
  char cell[8];
  for (std::size_t i = 0; i < count; ++i) {
    // A byte has at most three digits, so each cell is exactly four characters and the reserve
    // fits.
    std::snprintf(cell, sizeof cell, "%4u", unsigned(data[i]));
    text += cell;
  }
  return text;
}

std::string FormatTraceLine(int handle, std::string_view step) {
  char prefix[16];
  // Handle 0x12345 gives "FD:2345 ".
  std::snprintf(prefix, sizeof prefix, "FD:%04X ", unsigned(uint32_t(handle) & 0xFFFFu));
  std::string line(prefix);
  line += step;
  return line;
}

}  // namespace elx
