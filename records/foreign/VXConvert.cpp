/*
 * Converts between a foreign file's bytes and a stream of points, each a little-endian single X
 * followed by a single Y. ForeignFormatOf copies a definition's fields into a TForeignFormat.
 * ConvertFrom and ConvertTo take the whole source as one byte span, then handle either text lines
 * or fixed binary records according to the kind. Import multiplies values by nonzero coefficients
 * and export divides by them. Both empty the target first; import builds all points in memory
 * before writing, while export hands them over in pieces.
 */
#include "records/foreign/VXConvert.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "core/NumText.h"
#include "core/Services.h"
#include "records/foreign/MbfFloat.h"
#include "records/foreign/SpanStream.h"

namespace elx {

namespace {

// X and Y value types share one order: None, Byte, Word, DWord, Int8, Int16, Int32, Single,
// MSFloat4.
enum class TValueType : uint8_t { None, Byte, Word, DWord, Int8, Int16, Int32, Single, MSFloat4, Unknown };

// Raw codes above MSFloat4 become Unknown, so a code read from a definition is never cast to a
// value outside the enum's named ones.
TValueType ValueTypeOf(uint8_t raw) { return raw <= uint8_t(TValueType::MSFloat4) ? TValueType(raw) : TValueType::Unknown; }

// A double as the nearest single; beyond the single range the infinity of its sign, which the
// readers refuse and the writers pass on (MBF holds it at its largest value).
float SingleOf(double v) {
  if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())
    return v < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  return float(v);
}

// None has size 0: a binary record then holds only Y, and X is counted from the record index.
size_t SizeOf(TValueType t) {
  switch (t) {
    case TValueType::Byte:
    case TValueType::Int8: return 1;
    case TValueType::Word:
    case TValueType::Int16: return 2;
    case TValueType::DWord:
    case TValueType::Int32:
    case TValueType::Single:
    case TValueType::MSFloat4: return 4;
    default: return 0;
  }
}

// Assembles bytes in file order whatever the host order: bytes 34 12 give 0x1234.
uint32_t LoadLE(const uint8_t* p, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

void StoreLE(std::vector<uint8_t>& out, uint32_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

double ReadValue(TValueType t, const uint8_t* p) {
  switch (t) {
    case TValueType::Byte: return p[0];
    case TValueType::Word: return double(LoadLE(p, 2));
    case TValueType::DWord: return double(LoadLE(p, 4));
    case TValueType::Int8: return double(int8_t(p[0]));
    // Goes through uint16_t first so that bytes FF FF read as -1, not 65535.
    case TValueType::Int16: return double(int16_t(uint16_t(LoadLE(p, 2))));
    case TValueType::Int32: return double(int32_t(LoadLE(p, 4)));
    case TValueType::Single: {
      uint32_t bits = LoadLE(p, 4);
      float f;
      std::memcpy(&f, &bits, 4);
      return f;
    }
    case TValueType::MSFloat4: return MbfToIeee({p[0], p[1], p[2], p[3]});
    default: return 0;
  }
}

// Integers are rounded to nearest (half to even) and held to the type's range; not-a-number
// is written as 0.
uint32_t IntegerBits(double v, double lo, double hi) {
  if (std::isnan(v)) return 0;
  // In the default rounding mode, 2.5 gives 2 and 3.5 gives 4; 300 written as a Byte gives 255.
  v = std::clamp(std::nearbyint(v), lo, hi);
  // Negative values pass through int64_t and wrap into two's-complement bits: -1 written as Int16
  // stores FF FF.
  return uint32_t(int64_t(v));
}

void WriteValue(std::vector<uint8_t>& out, TValueType t, double v) {
  switch (t) {
    case TValueType::Byte: StoreLE(out, IntegerBits(v, 0, 255), 1); break;
    case TValueType::Word: StoreLE(out, IntegerBits(v, 0, 65535), 2); break;
    case TValueType::DWord: StoreLE(out, IntegerBits(v, 0, 4294967295.0), 4); break;
    case TValueType::Int8: StoreLE(out, IntegerBits(v, -128, 127), 1); break;
    case TValueType::Int16: StoreLE(out, IntegerBits(v, -32768, 32767), 2); break;
    case TValueType::Int32: StoreLE(out, IntegerBits(v, -2147483648.0, 2147483647.0), 4); break;
    case TValueType::Single: {
      float f = SingleOf(v);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      StoreLE(out, bits, 4);
      break;
    }
    case TValueType::MSFloat4: {
      TMbfSingle m = IeeeToMbf(SingleOf(v));
      out.insert(out.end(), m.begin(), m.end());
      break;
    }
    default: break;
  }
}

// The decimal value a single field shows.
double DecimalOf(float f) {
  if (!std::isfinite(f)) return f;
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  // Definition fields are singles. Widened directly, 0.1f is 0.100000001490116..., but its
  // shortest text "0.1" read back gives the double 0.1.
  double d = f;
  std::from_chars(buf, r.ptr, d);
  return d;
}

// The bytes of a source stream from its start: in place for streams in memory, else read.
std::span<const uint8_t> SourceBytes(TVXStream& source, std::vector<uint8_t>& holder) {
  // Streams in memory lend their bytes without a copy, so the span lasts only as long as the
  // source's buffer. Other streams are read from position 0 into holder, which the caller must
  // keep alive while it uses the span.
  if (auto* m = dynamic_cast<TVXMemoryStream*>(&source)) return m->Bytes();
  if (auto* s = dynamic_cast<TVXSpanStream*>(&source)) return s->Bytes();
  source.Seek(0);
  std::vector<uint8_t> chunk(1 << 16);
  for (;;) {
    size_t n = source.Read(chunk.data(), chunk.size());
    if (n == 0) break;
    holder.insert(holder.end(), chunk.begin(), chunk.begin() + ptrdiff_t(n));
  }
  return holder;
}

void AppendPoint(std::vector<uint8_t>& out, float x, float y) {
  uint32_t bx, by;
  std::memcpy(&bx, &x, 4);
  std::memcpy(&by, &y, 4);
  StoreLE(out, bx, 4);
  StoreLE(out, by, 4);
}

// Sets the size to 0 before writing, so no old bytes remain past the new end.
void ReplaceContent(TVXStream& target, const std::vector<uint8_t>& bytes) {
  target.SetSize(0);
  target.Seek(0);
  if (!bytes.empty()) target.Write(bytes.data(), bytes.size());
}

// Also requires the magnitude to fit a single, so the float casts that follow keep the value.
bool FiniteSingle(double v) { return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max(); }

// ---------------------------------------------------------------- import

void BinaryFrom(const TForeignFormat& f, std::span<const uint8_t> data, std::vector<uint8_t>& out) {
  // X may be None (then taken as the record index times XInterval), but Y must be a real type, so
  // every record has at least one byte.
  const TValueType xt = ValueTypeOf(uint8_t(f.XType)), yt = ValueTypeOf(uint8_t(f.YType));
  if (xt == TValueType::Unknown) throw EForeignFormat("VXConvertFrom E.XValueType");
  if (yt == TValueType::None || yt == TValueType::Unknown) throw EForeignFormat("VXConvertFrom E.YValueType");
  const size_t xs = SizeOf(xt), ys = SizeOf(yt), record = xs + ys;
  const size_t head = size_t(std::min<uint64_t>(uint64_t(f.HeadLen), data.size()));
  // The values lie between the head and the tail; only whole records are read, so a file no
  // longer than its head and tail gives no point.
  size_t end = data.size();
  // A tail at least as long as what follows the head leaves no values. For 100 bytes with head 10
  // and tail 6, values end at byte 94; with Int16 X and Single Y (6-byte records), 14 points are
  // read from bytes 10..93.
  if (f.TailLen > 0) end = uint64_t(f.TailLen) >= end - head ? head : end - size_t(f.TailLen);
  out.reserve((end - head) / record * kForeignPointSize);
  size_t n = 0;
  // Comparing the remaining bytes with the record size reads whole records only and never forms a
  // position past the data.
  for (size_t pos = head; end - pos >= record; pos += record, ++n) {
    double x = xs ? ReadValue(xt, data.data() + pos) : double(n) * f.XInterval;
    double y = ReadValue(yt, data.data() + pos + xs);
    // X is scaled and then offset, while Y is only scaled; a zero coefficient or offset leaves the
    // value as read.
    if (f.XCoef != 0) x *= f.XCoef;
    if (f.XOffs != 0) x += f.XOffs;
    if (f.YCoef != 0) y *= f.YCoef;
    if (!FiniteSingle(x) || !FiniteSingle(y))
      throw EForeignFormat("VXConvertFrom no finite value at byte " + std::to_string(pos));
    AppendPoint(out, float(x), float(y));
  }
}

// Invalid lines of one import that are logged; the rest are counted in one closing line.
constexpr int kMaxLoggedLines = 100;
// Characters of an invalid line shown in the log.
constexpr size_t kMaxLoggedChars = 200;

int64_t TextFrom(const TForeignFormat& f, std::span<const uint8_t> data, std::vector<uint8_t>& out) {
  // Lines with one number get X from their order: with the default step 0.001, the third such line
  // has X 0.002.
  const double step = f.XInterval != 0 ? f.XInterval : 0.001;
  const std::string delimiter = DecodeDelimiter(f.ValueDelimiter);
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  size_t pos = size_t(std::min<uint64_t>(uint64_t(f.HeadLen), text.size()));
  int64_t counter = 0, row = 0, invalid = 0;
  std::string raw;
  while (pos < text.size()) {
    size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) lf = text.size();
    // Carriage returns are dropped anywhere in the line, so a line holding only "\r" counts as
    // empty and ends the data.
    raw.clear();
    for (char c : text.substr(pos, lf - pos))
      if (c != '\r') raw += c;
    pos = lf + 1;
    if (raw.empty()) break;  // an empty line ends the data
    ++row;
    // A line of spaces is not empty: it trims to nothing, fails to parse, and counts as invalid.
    const std::string_view line = Trim(raw);
    size_t cut = std::string_view::npos, skip = 0;
    // A given delimiter splits at its first occurrence. Without one, the first tab, space or
    // semicolon splits the line, and a comma does only when none of those occur.
    if (!delimiter.empty()) {
      cut = line.find(delimiter);
      skip = delimiter.size();
    } else {
      cut = line.find_first_of("\t ;");
      if (cut == std::string_view::npos) cut = line.find(',');
      skip = 1;
    }
    double x = 0, y = 0;
    bool ok;
    const bool hasX = cut != std::string_view::npos;
    if (hasX) {
      std::string_view xPart = line.substr(0, cut), yPart = line.substr(cut + skip);
      if (delimiter.empty()) {
        // The separators around the cut are one: "1.5, 0.25" (as the text export writes it with
        // its default comma) is X 1.5 and Y 0.25.
        constexpr std::string_view kSeparators = " \t;,";
        while (!xPart.empty() && kSeparators.find(xPart.back()) != std::string_view::npos) xPart.remove_suffix(1);
        while (!yPart.empty() && kSeparators.find(yPart.front()) != std::string_view::npos) yPart.remove_prefix(1);
      }
      ok = ParseTextNumber(xPart, x) && ParseTextNumber(yPart, y);
    } else {
      ok = ParseTextNumber(line, y);
    }
    if (ok) {
      // The counter advances for each lone number that parses, even when its scaled value is then
      // refused.
      if (!hasX) x = double(counter++) * step;
      if (f.XCoef != 0) x *= f.XCoef;
      if (f.YCoef != 0) y *= f.YCoef;
      ok = FiniteSingle(x) && FiniteSingle(y);
    }
    if (!ok) {
      // Only the first 100 invalid lines are logged, each cut to 200 characters plus "..."; the
      // rest are counted after the loop.
      if (++invalid <= kMaxLoggedLines) {
        std::string shown(line.substr(0, kMaxLoggedChars));
        if (line.size() > kMaxLoggedChars) shown += "...";
        LogLine("Invalid TXT line format at row " + std::to_string(row) + ": " + shown);
      }
      continue;
    }
    AppendPoint(out, float(x), float(y));
  }
  if (invalid > kMaxLoggedLines)
    LogLine("Invalid TXT lines not shown: " + std::to_string(invalid - kMaxLoggedLines));
  return invalid;
}

// ---------------------------------------------------------------- export

// Zeros of a binary head, written in pieces: a large HeadLen needs no large buffer.
void WriteZeros(TVXStream& target, uint64_t n) {
  static constexpr std::array<uint8_t, 4096> kZeros{};
  while (n > 0) {
    size_t piece = size_t(std::min<uint64_t>(n, kZeros.size()));
    target.Write(kZeros.data(), piece);
    n -= piece;
  }
}

// Output is handed to the target in pieces of this size.
constexpr size_t kFlushSize = 1 << 20;

void Flush(TVXStream& target, std::vector<uint8_t>& buf) {
  if (!buf.empty()) target.Write(buf.data(), buf.size());
  buf.clear();
}

}  // namespace

TForeignFormat ForeignFormatOf(const TVXEObj& d) {
  TForeignFormat f;
  f.DefName = Get(d, TVXEObj::DefName);
  f.Kind = Get(d, TVXEObj::FileFormatKind);
  f.XType = Get(d, TVXEObj::XValueType);
  f.YType = Get(d, TVXEObj::YValueType);
  // The single-valued fields pass through DecimalOf, so a definition showing 0.1 scales by the
  // double 0.1.
  f.XInterval = DecimalOf(Get(d, TVXEObj::XInterval));
  f.XCoef = DecimalOf(Get(d, TVXEObj::XCoef));
  f.YCoef = DecimalOf(Get(d, TVXEObj::YCoef));
  f.XOffs = DecimalOf(Get(d, TVXEObj::XOffs));
  f.HeadLen = Get(d, TVXEObj::HeadLen);
  f.TailLen = Get(d, TVXEObj::TailLen);
  f.ValueDelimiter = Get(d, TVXEObj::ValueDelimiter);
  return f;
}

void ConvertFrom(const TForeignFormat& f, TVXStream& source, TVXStream& target, int64_t* invalidLines) {
  // A negative head is refused before the target is touched.
  if (f.HeadLen < 0) throw EForeignFormat("VXConvertFrom invalid HeadLen " + std::to_string(f.HeadLen));
  std::vector<uint8_t> holder;
  const std::span<const uint8_t> data = SourceBytes(source, holder);
  std::vector<uint8_t> out;
  // The target is emptied before parsing, so a format error leaves it empty rather than holding
  // its old content.
  ReplaceContent(target, out);
  switch (f.Kind) {
    case TFileFormatKind::fkText: {
      const int64_t invalid = TextFrom(f, data, out);
      // invalidLines is written only for text files, and only when a pointer is given.
      if (invalidLines) *invalidLines = invalid;
      break;
    }
    case TFileFormatKind::fkBinary: BinaryFrom(f, data, out); break;
    default: throw EForeignFormat("VXConvertFrom Invalid FileFormatKind");
  }
  ReplaceContent(target, out);
}

void ConvertTo(const TForeignFormat& f, TVXStream& source, TVXStream& target) {
  if (f.HeadLen < 0) throw EForeignFormat("VXConvertTo invalid HeadLen " + std::to_string(f.HeadLen));
  const bool text = f.Kind == TFileFormatKind::fkText;
  if (!text && f.Kind != TFileFormatKind::fkBinary) throw EForeignFormat("VXConvertTo Invalid FileFormatKind");
  const TValueType xt = ValueTypeOf(uint8_t(f.XType)), yt = ValueTypeOf(uint8_t(f.YType));
  // Value types matter only for binary files; text export writes every value through
  // FormatTextNumber.
  if (!text) {
    if (xt == TValueType::Unknown) throw EForeignFormat("VXConvertTo E.XValueType");
    if (yt == TValueType::None || yt == TValueType::Unknown) throw EForeignFormat("VXConvertTo E.YValueType");
  }
  std::vector<uint8_t> holder;
  const std::span<const uint8_t> points = SourceBytes(source, holder);
  target.SetSize(0);
  target.Seek(0);
  std::string delimiter = DecodeDelimiter(f.ValueDelimiter);
  // An unset delimiter exports as a comma, which the import's separator search also splits on.
  if (delimiter.empty()) delimiter = ",";
  // The head is written as zeros; no tail is written.
  if (!text) WriteZeros(target, uint64_t(f.HeadLen));
  std::vector<uint8_t> buf;
  // A trailing partial point is ignored.
  for (size_t pos = 0; points.size() - pos >= kForeignPointSize; pos += kForeignPointSize) {
    float fx, fy;
    uint32_t bx = LoadLE(points.data() + pos, 4), by = LoadLE(points.data() + pos + 4, 4);
    std::memcpy(&fx, &bx, 4);
    std::memcpy(&fy, &by, 4);
    double x = fx, y = fy;
    // Division reverses the import's scaling; a zero coefficient leaves the value unchanged.
    if (f.XCoef != 0) x /= f.XCoef;
    if (f.YCoef != 0) y /= f.YCoef;
    if (text) {
      std::string line = FormatTextNumber(x) + delimiter + FormatTextNumber(y) + "\r\n";
      buf.insert(buf.end(), line.begin(), line.end());
    } else {
      WriteValue(buf, xt, x);
      WriteValue(buf, yt, y);
    }
    // The buffer goes to the target once it reaches 1 MiB, so memory stays bounded however many
    // points there are.
    if (buf.size() >= kFlushSize) Flush(target, buf);
  }
  Flush(target, buf);
}

void VXConvertFrom(const TVXEObj* definition, TVXStream* source, TVXStream* target) {
  // Null arguments are refused, and no invalid-line count is requested.
  if (!definition || !source || !target) throw EForeignFormat("VXConvertFrom nil params");
  ConvertFrom(ForeignFormatOf(*definition), *source, *target);
}

void VXConvertTo(const TVXEObj* definition, TVXStream* source, TVXStream* target) {
  if (!definition || !source || !target) throw EForeignFormat("VXConverTo nil params");
  ConvertTo(ForeignFormatOf(*definition), *source, *target);
}

std::string FormatTextNumber(double v) {
  if (std::isnan(v)) return " NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : " INF";
  char buf[64];
  // Locale-free: always "." whatever the process locale says.
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
  const std::string_view s(buf, size_t(r.ptr - buf));
  const size_t e = s.find('e');
  int exponent = 0;
  // The exponent after "e" is read with its "-" but without a "+", which from_chars does not
  // accept.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exponent);
  char exp[16];
  // The exponent is zero-padded to at least four digits: 1234.5 ends as " 1.23450000000000E+0003"
  // and -0.001 as "-1.00000000000000E-0003".
  std::snprintf(exp, sizeof exp, "%04d", std::abs(exponent));
  // Positive values and zeros (negative zero included) take a leading space where negatives take
  // "-".
  std::string out(1, v < 0 ? '-' : ' ');
  out.append(s.substr(0, e));
  out += 'E';
  out += exponent < 0 ? '-' : '+';
  out += exp;
  return out;
}

std::string DecodeDelimiter(std::string_view text) {
  // Only "$" followed by hexadecimal digits worth at most 255 is decoded: "$09" gives the single
  // byte 9, while "$", "$G1" or "$100" are returned as written.
  if (text.size() < 2 || text[0] != '$') return std::string(text);
  unsigned value = 0;
  for (char c : text.substr(1)) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::string(text);
    value = value * 16 + unsigned(digit);
    if (value > 255) return std::string(text);
  }
  return std::string(1, char(value));
}

bool ParseTextNumber(std::string_view text, double& value) {
  text = Trim(text);
  // A leading "+" is dropped because from_chars refuses it; "+-1" and "++1" are refused.
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  }
  if (text.empty()) return false;
  // Only digits, a point, a sign and an exponent: no "inf", "nan" or hexadecimal digits.
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  // The whole text must be consumed, so "1.5e" and "1-2" stop early and fail; an out-of-range
  // value such as "1e999" also fails.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace elx
