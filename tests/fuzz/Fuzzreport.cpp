// Report layout files: whatever the text, reading ends with a layout or an error, and a layout
// that was read writes a text that reads back to the same layout.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/report/ReportLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace elx::report;
  TLayoutResult r = ParseReportLayout(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!r.ok()) {
    if (r.error.message.empty()) std::abort();
    return 0;
  }
  const std::string written = WriteReportLayout(*r.layout);
  TLayoutResult back = ParseReportLayout(written);
  if (!back.ok() || WriteReportLayout(*back.layout) != written) std::abort();
  return 0;
}
