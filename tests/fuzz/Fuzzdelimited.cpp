// Delimited text: whatever the bytes and the reading parameters, reading fails in order or gives
// finite points, which written and read again come back the same, sample name included.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "records/foreign/DelimitedText.h"

namespace {

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace elx;
  // The first two bytes choose the columns, the X unit and the delimiter.
  static const char* const kColumns[] = {"", "", "1", "2", "3", "Time (min)", "Signal", "\"1\""};
  static const char kDelimiters[] = {0, 0, ',', ';', '\t', '|', ' ', 0};
  TDelimitedImportParams params;
  if (size >= 2) {
    params.XColumn = kColumns[data[0] & 7];
    params.YColumn = kColumns[(data[0] >> 3) & 7];
    params.XUnit = TTimeUnit(data[1] % 3);
    params.Delimiter = kDelimiters[(data[1] >> 2) & 7];
    data += 2;
    size -= 2;
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TDelimitedImportResult first;
  try {
    first = ReadDelimitedText(text, params);
  } catch (const EForeignFormat&) {
    return 0;  // damaged input: an orderly failure is all that is asked
  }
  if (first.Points.empty()) std::abort();
  for (const TForeignPoint& p : first.Points)
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) std::abort();

  TDelimitedExportParams out;
  out.Delimiter = first.Delimiter;
  out.XUnit = TTimeUnit::Seconds;
  out.SampleName = first.SampleName;
  TDelimitedImportParams in;
  in.Delimiter = first.Delimiter;
  TDelimitedImportResult again;
  try {
    again = ReadDelimitedText(WriteDelimitedText(first.Points, out), in);
  } catch (const EForeignFormat&) {
    std::abort();  // what we wrote ourselves must read back
  }
  if (again.SampleName != first.SampleName || again.Points.size() != first.Points.size()) std::abort();
  for (size_t i = 0; i < first.Points.size(); ++i)
    if (!SameBits(again.Points[i].X, first.Points[i].X) || !SameBits(again.Points[i].Y, first.Points[i].Y))
      std::abort();
  return 0;
}
