// Text files of other programs taken into record text: any bytes give a text of at most as many
// bytes, the same bytes when they are not read as UTF-8, and replaced characters on lines of the
// text in their order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/CodePage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const elx::TRecordText t = elx::TextFileToRecordText(bytes);
  if (t.Text.size() > bytes.size()) std::abort();
  if (!t.FromUtf8 && (t.Text != bytes || !t.Replaced.empty())) std::abort();
  int lines = 1;
  for (const char c : t.Text) lines += c == '\n';
  int last = 1;
  for (const elx::TUnmappedChar& u : t.Replaced) {
    if (u.Line < last || u.Line > lines || u.Code > 0x10FFFF) std::abort();
    last = u.Line;
  }
  return 0;
}
