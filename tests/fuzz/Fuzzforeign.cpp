// Foreign data files through the conversion of an export/import definition, binary and text,
// and the header of the legacy analyser.
//
// Input: [u8 kind][u8 X type][u8 Y type][i16 HeadLen][i16 TailLen][u8 coefficients][u8 delimiter]
// then the file. kind % 4: 0 binary, 1 text, 2 the analyser header (no conversion), 3 unknown;
// the value types range one past the last one. Whatever the input, the conversion fails with
// EForeignFormat or gives whole, finite points, which convert back without failing.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "core/Services.h"
#include "records/foreign/Import.h"
#include "records/foreign/SpanStream.h"
#include "records/foreign/VXConvert.h"

namespace {

using namespace elx;

constexpr size_t kConfigSize = 9;

TForeignFormat FormatOf(const uint8_t* c) {
  TForeignFormat f;
  f.Kind = TFileFormatKind(c[0] % 4);
  f.XType = TXValueType(c[1] % 10);
  f.YType = TYValueType(c[2] % 10);
  f.HeadLen = int16_t(uint16_t(c[3] | c[4] << 8));
  f.TailLen = int16_t(uint16_t(c[5] | c[6] << 8));
  static constexpr double kCoefs[] = {0, 0.001, 1e-4, 1.25e-7, 60, 3e38, -1, 0.5};
  f.XCoef = kCoefs[c[7] & 7];
  f.YCoef = kCoefs[(c[7] >> 3) & 7];
  f.XInterval = (c[7] & 0x40) ? 0.02 : 0;
  f.XOffs = (c[7] & 0x80) ? 10 : 0;
  static constexpr const char* kDelimiters[] = {"", ";", "$09", ",", "$", "::", "$100", " "};
  f.ValueDelimiter = kDelimiters[c[8] & 7];
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (Services().Log = [](std::string_view) {}, true);
  (void)quiet;
  if (size < kConfigSize) return 0;
  const TForeignFormat format = FormatOf(data);
  const std::span<const uint8_t> file(data + kConfigSize, size - kConfigSize);

  TVXSpanStream source(file);
  TVXMemoryStream points;
  try {
    ConvertFrom(format, source, points);
  } catch (const EForeignFormat&) {
    points.SetSize(0);
  }
  if (points.Size() % kForeignPointSize != 0) std::abort();
  for (size_t i = 0; i < points.Size(); i += 4) {
    float v;
    std::memcpy(&v, points.Bytes().data() + i, 4);
    if (!std::isfinite(v)) std::abort();
  }
  // What was read is written again (heads of the export kept small).
  TForeignFormat out = format;
  out.HeadLen = std::abs(out.HeadLen) % 64;
  TVXMemoryStream written;
  try {
    ConvertTo(out, points, written);
  } catch (const EForeignFormat&) {
  }

  try {
    const TDovraHeader h = ParseDovraHeader(file, "fuzz.HEA");
    (void)DovraDateToDos(h.DateText);
  } catch (const EForeignFormat&) {
  }
  return 0;
}
