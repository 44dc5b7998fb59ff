#pragma once
// Conversion between foreign data files and the point stream of a data line (8-byte points:
// X single in seconds, Y single, little-endian), as an export/import definition (VXE) describes
// the file: binary records of X and Y values, or lines of text.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/VXStream.h"
#include "records/Foreign.h"
#include "records/foreign/ForeignErrors.h"

namespace elx {

inline constexpr size_t kForeignPointSize = 8;

// What the conversions take from a definition record. Coefficients, interval and offset are
// taken at the decimal value the single field shows (0.001, not its binary neighbour), so that
// whole milliseconds scale to whole seconds and back without a rounding step.
struct TForeignFormat {
  std::string DefName;
  TFileFormatKind Kind = TFileFormatKind::fkBinary;
  TXValueType XType = TXValueType::xtNone;
  TYValueType YType = TYValueType::ytNone;
  double XInterval = 0;
  double XCoef = 0;
  double YCoef = 0;
  double XOffs = 0;
  int64_t HeadLen = 0;
  int64_t TailLen = 0;
  std::string ValueDelimiter;
};

TForeignFormat ForeignFormatOf(const TVXEObj& definition);

// Foreign file -> points, appended to the emptied target. Fails with EForeignFormat:
// "VXConvertFrom nil params", "VXConvertFrom E.XValueType", "VXConvertFrom E.YValueType",
// "VXConvertFrom Invalid FileFormatKind", a negative HeadLen, or a binary value that is no
// finite single. A text line that is no pair of numbers is logged and skipped.
void VXConvertFrom(const TVXEObj* definition, TVXStream* source, TVXStream* target);
// Points of the source (from its start) -> foreign file written into the emptied target.
// Fails with "VXConverTo nil params", "VXConvertTo E.XValueType", "VXConvertTo E.YValueType",
// "VXConvertTo Invalid FileFormatKind" or a negative HeadLen.
void VXConvertTo(const TVXEObj* definition, TVXStream* source, TVXStream* target);

// The same on the values of a definition; `invalidLines`, when given, receives the number of
// text lines that were no numbers (logged and skipped).
void ConvertFrom(const TForeignFormat& format, TVXStream& source, TVXStream& target, int64_t* invalidLines = nullptr);
void ConvertTo(const TForeignFormat& format, TVXStream& source, TVXStream& target);

// A number of a text export: 23 characters, a blank or "-", one digit, ".", 14 digits, "E",
// the exponent's sign and 4 digits (1.5 is " 1.50000000000000E+0000"). Not-a-number and the
// infinities are written " NAN", " INF" and "-INF".
std::string FormatTextNumber(double value);
// A value delimiter as written in a definition: "$" followed by hexadecimal digits (a value up
// to 255) stands for that character ("$09" a tab); anything else is taken as it is.
std::string DecodeDelimiter(std::string_view text);
// A number of a text import: "." as decimal separator, an optional sign and exponent, blanks
// around it; false for anything else, and for values that are not finite.
bool ParseTextNumber(std::string_view text, double& value);

}  // namespace elx
