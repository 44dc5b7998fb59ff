// Conversion by a definition: every value type and both kinds of file, heads and tails,
// coefficients, the text number form, and damaged input that gives no bogus point.
#include <cmath>
#include <limits>

#include "records/foreign/MbfFloat.h"
#include "tests/records/foreign/ForeignFixture.h"

namespace elx::test {
namespace {

using enum TFileFormatKind;
using enum TXValueType;
using enum TYValueType;

// Runs an import into a target that already holds three bytes, so any leftover would show up as a
// shifted or extra point; PointsOf keeps only whole 8-byte points.
std::vector<TPt> From(TDefinition& def, const TBytes& bytes) {
  TVXMemoryStream source(bytes.Get()), target;
  target.Write("old", 3);  // the target is emptied first
  VXConvertFrom(def.Get(), &source, &target);
  return PointsOf(target);
}

// Returns the text of the EForeignFormat raised by the import, or "(no failure)" so that an import
// that succeeds fails the comparison with the expected message; any other exception passes through
// to the test.
std::string FromFails(TDefinition& def, const TBytes& bytes) {
  TVXMemoryStream source(bytes.Get()), target;
  try {
    VXConvertFrom(def.Get(), &source, &target);
  } catch (const EForeignFormat& e) {
    return e.what();
  }
  return "(no failure)";
}

// Exports the points from a source whose position lies past the first point, into a target holding
// 11 old bytes; comparing the whole result shows both that every point was written and that the
// old bytes were replaced.
std::vector<uint8_t> To(TDefinition& def, const std::vector<TPt>& pts) {
  TVXMemoryStream source = StreamOf(pts), target;
  target.Write("old content", 11);
  source.Seek(8);  // written from the start whatever the position
  VXConvertTo(def.Get(), &source, &target);
  return std::vector<uint8_t>(target.Bytes().begin(), target.Bytes().end());
}

// ---------------------------------------------------------------- MBF singles

TEST(MbfSingle, KnownBytesBothWays) {
  // Each row is checked in both directions, so the bytes must be the exact form IeeeToMbf writes,
  // not just a form that reads back to the same value.
  struct {
    const char* Name;
    TMbfSingle Bytes;
    float Value;
  } rows[] = {
      {"one", {0x00, 0x00, 0x00, 0x81}, 1.0f},
      {"minus one", {0x00, 0x00, 0x80, 0x81}, -1.0f},
      {"half", {0x00, 0x00, 0x00, 0x80}, 0.5f},
      {"ten", {0x00, 0x00, 0x20, 0x84}, 10.0f},
      {"a tenth", {0xCD, 0xCC, 0x4C, 0x7D}, 0.1f},
      {"zero", {0x00, 0x00, 0x00, 0x00}, 0.0f},
      {"largest", {0xFF, 0xFF, 0x7F, 0xFF}, std::ldexp(float(0xFFFFFF), 127 - 24)},
      {"smallest normal single", {0x00, 0x00, 0x00, 0x03}, std::numeric_limits<float>::min()},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    EXPECT_EQ(MbfToIeee(r.Bytes), r.Value);
    EXPECT_EQ(IeeeToMbf(r.Value), r.Bytes);
  }
}

// Walks 200000 bit patterns with the odd stride 0x3F7F, so mantissa and exponent bits both vary,
// and checks that every finite normal single it meets, of either sign, comes back unchanged after
// a trip through MBF.
TEST(MbfSingle, EveryIeeeValueInRangeComesBackExactly) {
  uint32_t bits = 0x00800000;  // the smallest normal single, 2^-126, lies inside the MBF range
  for (int i = 0; i < 200000; ++i, bits += 0x3F7F) {
    float v;
    // Clearing bit 31 makes the value positive, since the sign is tried below, and clearing bit 23
    // keeps the exponent field at most 0xFE, so no pattern is infinity or NaN.
    uint32_t b = bits & 0x7F7FFFFF;  // finite values below the MBF limit
    std::memcpy(&v, &b, 4);
    // Values below 2^-126 or at 2^127 and above are skipped, because the next test shows them
    // flushed to zero or saturated.
    if (std::fabs(v) < std::numeric_limits<float>::min() || std::fabs(v) >= std::ldexp(1.0f, 127)) continue;
    for (float s : {v, -v}) ASSERT_EQ(MbfToIeee(IeeeToMbf(s)), s) << s;
  }
}

// Only the IEEE-to-MBF direction loses values: anything at or above 2^127, infinities included,
// becomes the largest MBF value with its sign kept, while NaN, subnormals and minus zero all
// become four zero bytes.
TEST(MbfSingle, OutOfRangeSaturatesOrVanishes) {
  const TMbfSingle largest{0xFF, 0xFF, 0x7F, 0xFF}, negLargest{0xFF, 0xFF, 0xFF, 0xFF}, zero{0, 0, 0, 0};
  struct {
    const char* Name;
    float Value;
    TMbfSingle Bytes;
  } rows[] = {
      {"largest single", std::numeric_limits<float>::max(), largest},
      {"2^127", std::ldexp(1.0f, 127), largest},
      {"minus largest single", -std::numeric_limits<float>::max(), negLargest},
      {"infinity", std::numeric_limits<float>::infinity(), largest},
      {"minus infinity", -std::numeric_limits<float>::infinity(), negLargest},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), zero},
      {"subnormal", std::numeric_limits<float>::denorm_min(), zero},
      {"minus zero", -0.0f, zero},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    EXPECT_EQ(IeeeToMbf(r.Value), r.Bytes);
  }
  // Exponent 0 means 0 whatever the mantissa; exponents 1 and 2 are subnormal singles.
  EXPECT_EQ(MbfToIeee({0xFF, 0xFF, 0xFF, 0x00}), 0.0f);
  // The read direction keeps these tiny values: exponent 1 gives 2^-128, and exponent 2 with the
  // sign bit gives -2^-127. Neither is flushed to zero.
  EXPECT_EQ(MbfToIeee({0x00, 0x00, 0x00, 0x01}), std::ldexp(1.0f, -128));
  EXPECT_EQ(MbfToIeee({0x00, 0x00, 0x80, 0x02}), -std::ldexp(1.0f, -127));
}

// ---------------------------------------------------------------- binary import

TEST(ConvertFrom, EveryValueTypeReadsLittleEndian) {
  // Each row holds one X value followed by one Y value, so the import yields exactly one point;
  // the dword row compares against the single nearest to 2^32-1, because points hold floats.
  struct {
    const char* Name;
    TXValueType X;
    TYValueType Y;
    TBytes Raw;  // one X value (all 0xFF in the integer rows) then one Y value
    TPt Expected;
  } rows[] = {
      {"byte", xtByte, ytByte, TBytes().Of({0xFF, 0x02}), {255, 2}},
      {"word", xtWord, ytWord, TBytes().Of({0xFF, 0xFF, 0x02, 0x01}), {65535, 258}},
      {"dword", xtDWord, ytDWord, TBytes().U32(0xFFFFFFFF).U32(70000), {4294967295.0f, 70000}},
      {"int8", xtInt8, ytInt8, TBytes().Of({0xFF, 0x80}), {-1, -128}},
      {"int16", xtInt16, ytInt16, TBytes().Of({0xFF, 0xFF, 0x00, 0x80}), {-1, -32768}},
      {"int32", xtInt32, ytInt32, TBytes().U32(0xFFFFFFFF).I32(-70000), {-1, -70000}},
      {"single", xtSingle, ytSingle, TBytes().F32(1.5f).F32(-0.25f), {1.5f, -0.25f}},
      {"MBF single", xtMSFloat4, ytMSFloat4, TBytes().Of({0, 0, 0, 0x81, 0, 0, 0x20, 0x84}), {1, 10}},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.Name);
    TDefinition def;
    def.Types(r.X, r.Y);
    EXPECT_EQ(From(def, r.Raw), std::vector<TPt>({r.Expected}));
  }
}

TEST(ConvertFrom, PredefinedLineAndSampleFiles) {
  // A ".B" file: 2-byte values, X counted in steps of 1.
  TDefinition b;
  // With no X value, X is counted from 0 in steps of the interval; the bytes read little-endian
  // are 10000 and 20000, and 10000 times 0.0001 gives a Y of 1.0.
  b.Types(xtNone, ytInt16).Coefs(0, 0.0001f).Interval(1);
  EXPECT_EQ(From(b, TBytes().Of({0x10, 0x27, 0x20, 0x4E})), std::vector<TPt>({{0, 1.0f}, {1, 2.0f}}));

  // A ".TOM" file: a 116-byte head, then 4-byte raw values every 0.02 s.
  TDefinition tom;
  // The 116 zero bytes of the head are skipped, so the first int32 starts at byte 116; 8000000
  // times 1.25e-7 is 1.0, and X advances by 0.02 for each value.
  tom.Types(xtNone, ytInt32).Coefs(0, 1.25e-7f).Head(116).Interval(0.02f);
  TBytes t;
  t.Zeros(116).I32(8000000).I32(-8000000).I32(4);
  EXPECT_EQ(From(tom, t), std::vector<TPt>({{0, 1.0f}, {0.02f, -1.0f}, {0.04f, float(4 * 1.25e-7)}}));

  // A ".DAT" file: milliseconds as int32 and a single.
  TDefinition dat;
  // X is scaled by 0.001, so 1500 becomes 1.5 and -20 becomes -0.02, while a Y coefficient of 0
  // leaves the single as it is.
  dat.Types(xtInt32, ytSingle).Coefs(0.001f, 0);
  EXPECT_EQ(From(dat, TBytes().I32(1500).F32(0.25f).I32(-20).F32(3)), std::vector<TPt>({{1.5f, 0.25f}, {-0.02f, 3}}));
}

TEST(ConvertFrom, OffsetFollowsTheCoefficient) {
  TDefinition def;
  def.Types(xtInt16, ytInt16).Coefs(2, 3).Offset(10);
  // The offset is added after scaling and only to X: X is 5 times 2 plus 10, which is 20, while Y
  // is just 7 times 3, which is 21.
  EXPECT_EQ(From(def, TBytes().I16(5).I16(7)), std::vector<TPt>({{20, 21}}));
}

TEST(ConvertFrom, HeadAndTailBoundTheValues) {
  // 4-byte records (X int16, Y int16) numbered 1, 2, 3 ... after a 3-byte head.
  auto file = [](int records, int tail) {
    TBytes b;
    b.Of({0xAA, 0xAA, 0xAA});
    for (int i = 1; i <= records; ++i) b.I16(int16_t(i)).I16(int16_t(10 * i));
    b.Zeros(size_t(tail));
    return b;
  };
  struct {
    const char* Name;
    int32_t Head, Tail;
    TBytes Raw;
    size_t Points;
  } rows[] = {
      {"tail of 10 stops 10 bytes before the end", 3, 10, file(3, 10), 3},
      {"tail of 8 swallows two records", 3, 8, file(5, 0), 3},
      {"a short last record is no point", 3, 0, file(2, 3), 2},
      {"a file only as long as its head and tail", 3, 10, file(0, 10), 0},
      {"a file shorter than its head and tail", 3, 64, file(4, 0), 0},
      {"head beyond the end of the file", 1000, 0, file(4, 0), 0},
      {"the largest head", std::numeric_limits<int32_t>::max(), 0, file(4, 0), 0},
      {"the largest tail", 3, std::numeric_limits<int32_t>::max(), file(4, 0), 0},
      {"a negative tail is no tail", 3, -8, file(4, 0), 4},
  };
  // As worked examples, file(5, 0) is 23 bytes and a tail of 8 leaves bytes 3 to 15, which is
  // three whole records; file(2, 3) leaves 11 bytes after the head, which is two records and three
  // spare bytes; the int32 maximum as head or tail still gives no point; and a tail of -8 counts
  // as none.
  for (auto& r : rows) {
    SCOPED_TRACE(r.Name);
    TDefinition def;
    def.Types(xtInt16, ytInt16).Head(r.Head).Tail(r.Tail);
    const std::vector<TPt> pts = From(def, r.Raw);
    ASSERT_EQ(pts.size(), r.Points);
    // Points must run 1, 2, 3 from the first record after the head, so a tail or a short record
    // drops records only from the end.
    for (size_t i = 0; i < pts.size(); ++i) EXPECT_EQ(pts[i], (TPt{float(i + 1), float(10 * (i + 1))}));
  }
}

TEST(ConvertFrom, FailuresNameTheCause) {
  // Each failure is an EForeignFormat whose text starts with the function name; X and Y are plain
  // ints so that rows can carry numbers outside both enums.
  struct {
    const char* Name;
    TFileFormatKind Kind;
    int X, Y;
    int32_t Head;
    TBytes Raw;
    std::string Message;
  } rows[] = {
      {"unknown X type", fkBinary, 9, int(ytInt16), 0, TBytes().I32(1), "VXConvertFrom E.XValueType"},
      {"no Y type", fkBinary, int(xtInt16), int(ytNone), 0, TBytes().I32(1), "VXConvertFrom E.YValueType"},
      {"unknown Y type", fkBinary, int(xtNone), 200, 0, TBytes().I32(1), "VXConvertFrom E.YValueType"},
      {"Dovra is no conversion", fkDOSDovra, int(xtSingle), int(ytSingle), 0, TBytes(), "VXConvertFrom Invalid FileFormatKind"},
      {"unknown kind", TFileFormatKind(7), int(xtSingle), int(ytSingle), 0, TBytes(), "VXConvertFrom Invalid FileFormatKind"},
      {"negative head", fkBinary, int(xtSingle), int(ytSingle), -4, TBytes().F32(1).F32(2), "VXConvertFrom invalid HeadLen -4"},
      {"not a number", fkBinary, int(xtSingle), int(ytSingle), 0,
       TBytes().F32(1).F32(2).F32(3).F32(std::numeric_limits<float>::quiet_NaN()), "VXConvertFrom no finite value at byte 8"},
      {"infinity", fkBinary, int(xtNone), int(ytSingle), 0, TBytes().F32(std::numeric_limits<float>::infinity()),
       "VXConvertFrom no finite value at byte 0"},
  };
  // In the NaN row two singles make one record, so the NaN at byte 12 lies in the record starting
  // at byte 8, and that is the byte the message names; a non-finite value fails the whole import
  // instead of giving a point.
  for (auto& r : rows) {
    SCOPED_TRACE(r.Name);
    TDefinition def;
    def.Kind(r.Kind).Types(TXValueType(r.X), TYValueType(r.Y)).Head(r.Head);
    EXPECT_EQ(FromFails(def, r.Raw), r.Message);
  }
  // A coefficient that takes a value beyond the single range.
  TDefinition big;
  // 100 times 3e38 exceeds the single range, so the finiteness check applies after scaling and
  // names the record at byte 0.
  big.Types(xtInt32, ytSingle).Coefs(3e38f, 0);
  EXPECT_EQ(FromFails(big, TBytes().I32(100).F32(1)), "VXConvertFrom no finite value at byte 0");

  TDefinition def;
  TVXMemoryStream s;
  struct {
    TVXEObj* Def;
    TVXStream *Source, *Target;
  } nils[] = {{nullptr, &s, &s}, {def.Get(), nullptr, &s}, {def.Get(), &s, nullptr}};
  for (auto& n : nils) {
    try {
      VXConvertFrom(n.Def, n.Source, n.Target);
      ADD_FAILURE() << "converted";
    } catch (const EForeignFormat& e) {
      EXPECT_STREQ(e.what(), "VXConvertFrom nil params");
    }
  }
}

// ---------------------------------------------------------------- text import

TEST(ConvertFrom, TextLines) {
  // The rows trace the text reader. With no delimiter a line splits at blanks, tabs or semicolons,
  // and at a comma only when none of those occurs. A line with one value gives Y, and X comes from
  // a counter that starts at 0 and steps by the interval, or by 0.001 when the interval is 0; the
  // counter moves only on such lines. An empty line ends the data. A delimiter of its own replaces
  // the defaults, so "3 4|5" gives no point.
  struct {
    const char* Name;
    std::string Delimiter;
    float Interval;
    std::string Text;
    std::vector<TPt> Expected;
  } rows[] = {
      {"semicolon without a delimiter", "", 0, "1.5;0.25\r\n", {{1.5f, 0.25f}}},
      {"Y alone counts X in steps of 0.001", "", 0, "0.25\n0.5\n0.75", {{0, 0.25f}, {0.001f, 0.5f}, {0.002f, 0.75f}}},
      {"the counter advances only when used", "", 0, "0.25\n7;0.5\n0.75\n", {{0, 0.25f}, {7, 0.5f}, {0.001f, 0.75f}}},
      {"the step is the interval", "", 0.5f, "1\n2\n3\n", {{0, 1}, {0.5f, 2}, {1, 3}}},
      {"blank and tab", "", 0, "1 2\n3\t4\n", {{1, 2}, {3, 4}}},
      {"comma when no blank, tab or semicolon", "", 0, "1,2\n", {{1, 2}}},
      {"a decimal comma is no number", "", 0, "1 2,5\n", {}},
      {"separators around the cut are one", "", 0, "1, 2\n3 ;4\n5\t,\t6\n", {{1, 2}, {3, 4}, {5, 6}}},
      {"surrounding blanks are trimmed", "", 0, "  1.5;2e-3  \r\n", {{1.5f, 0.002f}}},
      {"an empty line ends the data", "", 0, "1;2\n\n3;4\n", {{1, 2}}},
      {"carriage returns alone are no line end", "", 0, "1;2\r\r\n3;4", {{1, 2}, {3, 4}}},
      {"a delimiter of its own", "|", 0, "1|2\n3 4|5\n", {{1, 2}}},
      {"a delimiter of several characters", "::", 0, "1::2\n", {{1, 2}}},
      {"a tab written in hexadecimal", "$09", 0, "1\t2\n3;4\n", {{1, 2}}},
      {"a dollar sign alone is itself", "$", 0, "1$2\n", {{1, 2}}},
      {"signs and exponents", "", 0, "+1.5E+0000;-2.5e-1\n", {{1.5f, -0.25f}}},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.Name);
    // Keeps a log recorder in place for the row, so that the lines the reader rejects are caught
    // by it, as the next tests show.
    TRecordingServices rec;
    TDefinition def;
    def.Kind(fkText).Delimiter(r.Delimiter).Interval(r.Interval);
    EXPECT_EQ(From(def, TBytes().Text(r.Text)), r.Expected);
  }
}

TEST(ConvertFrom, TextHeadCoefficientsAndNoOffset) {
  TDefinition def;
  def.Kind(fkText).Head(7).Coefs(60, 2).Offset(100);
  // The 7-byte head "header\n" is skipped; X is 1.5 times 60, which is 90, and Y is 2 times 2,
  // which is 4; in text files the offset of 100 is not added.
  EXPECT_EQ(From(def, TBytes().Text("header\n1.5;2\n")), std::vector<TPt>({{90, 4}}));
}

TEST(ConvertFrom, UnreadableTextLinesAreLoggedAndSkipped) {
  TRecordingServices rec;
  TDefinition def;
  def.Kind(fkText);
  // Rows count from 1, and each rejected line is logged with its trimmed text and skipped, so
  // reading goes on to "5;6". Three values, NaN, infinity, hexadecimal and out-of-range numbers
  // all fail. A line holding one blank is logged as empty instead of ending the data, as a truly
  // empty line would.
  const std::vector<TPt> pts = From(def, TBytes().Text("1;2\nabc\n3;x\n1,5,6\nnan\n1;inf\n0x10\n1e999\n \n5;6\n"));
  EXPECT_EQ(pts, std::vector<TPt>({{1, 2}, {5, 6}}));
  EXPECT_EQ(rec.LogLines, std::vector<std::string>({
                              "Invalid TXT line format at row 2: abc",
                              "Invalid TXT line format at row 3: 3;x",
                              "Invalid TXT line format at row 4: 1,5,6",
                              "Invalid TXT line format at row 5: nan",
                              "Invalid TXT line format at row 6: 1;inf",
                              "Invalid TXT line format at row 7: 0x10",
                              "Invalid TXT line format at row 8: 1e999",
                              "Invalid TXT line format at row 9: ",
                          }));
}

TEST(ConvertFrom, BinaryGarbageAsTextLogsBoundedLines) {
  TRecordingServices rec;
  TDefinition def;
  def.Kind(fkText);
  TBytes b;
  // Each of the 300 lines is "x" followed by 500 letters, so no line is a number.
  for (int i = 0; i < 300; ++i) b.Text("x").Text(std::string(500, char('a' + i % 26))).Text("\n");
  EXPECT_TRUE(From(def, b).empty());
  // The log keeps the first 100 rejections, each with its text cut to 203 characters, and then one
  // line counting the 200 that are not shown, so a large file of garbage cannot flood the log.
  ASSERT_EQ(rec.LogLines.size(), 101u);
  EXPECT_EQ(rec.LogLines.front().size(), std::string("Invalid TXT line format at row 1: ").size() + 203);
  EXPECT_EQ(rec.LogLines.back(), "Invalid TXT lines not shown: 200");
}

// ---------------------------------------------------------------- export

TEST(ConvertTo, TextNumbersHaveTheFixedForm) {
  // Each finite value prints as 23 characters: a blank or a minus, one digit, a point, 14 digits,
  // "E", the exponent sign and four exponent digits. Minus zero prints with a blank, and
  // 9.999999999999999e-101 rounds up, so the carry moves the exponent to -100.
  struct {
    double Value;
    const char* Text;
  } rows[] = {
      {1.5, " 1.50000000000000E+0000"},
      {-1.5, "-1.50000000000000E+0000"},
      {0, " 0.00000000000000E+0000"},
      {-0.0, " 0.00000000000000E+0000"},
      {0.25, " 2.50000000000000E-0001"},
      {123456.789, " 1.23456789000000E+0005"},
      {double(0.1f), " 1.00000001490116E-0001"},
      {9.999999999999999e-101, " 1.00000000000000E-0100"},
      {1e300, " 1.00000000000000E+0300"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Text);
    EXPECT_EQ(FormatTextNumber(r.Value), r.Text);
    EXPECT_EQ(FormatTextNumber(r.Value).size(), 23u);
  }
  EXPECT_EQ(FormatTextNumber(std::numeric_limits<double>::quiet_NaN()), " NAN");
  EXPECT_EQ(FormatTextNumber(-std::numeric_limits<double>::infinity()), "-INF");
}

TEST(ConvertTo, TextLinesWithTheDelimiter) {
  struct {
    const char* Name;
    std::string Delimiter;
    std::string Sep;
  } rows[] = {{"empty: comma", "", ","}, {"hexadecimal tab", "$09", "\t"}, {"as it is", "; ", "; "}};
  // Export divides X by its coefficient, so 1.5 / 0.5 gives 3 and -2 / 0.5 gives -4, while a Y
  // coefficient of 0 leaves Y as it is; each line ends in CR LF.
  for (auto& r : rows) {
    SCOPED_TRACE(r.Name);
    TDefinition def;
    def.Kind(fkText).Delimiter(r.Delimiter).Coefs(0.5f, 0).Head(16);  // no head in text
    const auto out = To(def, {{1.5f, 0.25f}, {-2, 0}});
    EXPECT_EQ(std::string(out.begin(), out.end()),
              " 3.00000000000000E+0000" + r.Sep + " 2.50000000000000E-0001\r\n" +
              "-4.00000000000000E+0000" + r.Sep + " 0.00000000000000E+0000\r\n");
  }
}

// Values round half to even (2.5 to 2, 3.5 to 4, -1.5 to -2) and are clamped to the range of their
// type, so -3 becomes 0 in a byte and 3e9 becomes the int32 maximum; NaN becomes 0.
TEST(ConvertTo, BinaryValuesOfEveryType) {
  struct {
    const char* Name;
    TXValueType X;
    TYValueType Y;
    TPt Point;
    TBytes Expected;
  } rows[] = {
      {"milliseconds and single", xtInt32, ytSingle, {1.5f, 0.25f}, TBytes().I32(1500).F32(0.25f)},
      {"no X", xtNone, ytInt16, {7, 2}, TBytes().I16(2)},
      {"byte rounds half to even", xtByte, ytByte, {2.5f, 3.5f}, TBytes().Of({2, 4})},
      {"byte holds its range", xtByte, ytByte, {-3, 300}, TBytes().Of({0, 255})},
      {"word", xtWord, ytWord, {65535.4f, 70000}, TBytes().U16(65535).U16(65535)},
      {"dword", xtDWord, ytDWord, {-1, 4e9f}, TBytes().U32(0).U32(4000000000u)},
      {"int8", xtInt8, ytInt8, {-128.4f, 200}, TBytes().Of({0x80, 0x7F})},
      {"int16", xtInt16, ytInt16, {-40000, -1.5f}, TBytes().I16(-32768).I16(-2)},
      {"int32", xtInt32, ytInt32, {3e9f, -3e9f}, TBytes().I32(std::numeric_limits<int32_t>::max()).I32(std::numeric_limits<int32_t>::min())},
      {"not a number is 0", xtInt32, ytWord, {std::numeric_limits<float>::quiet_NaN(), 1}, TBytes().I32(0).U16(1)},
      {"MBF", xtMSFloat4, ytMSFloat4, {1, 10}, TBytes().Of({0, 0, 0, 0x81, 0, 0, 0x20, 0x84})},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.Name);
    TDefinition def;
    // Only the millisecond row scales X, where 1.5 / 0.001 gives 1500.
    def.Types(r.X, r.Y).Coefs(r.X == xtInt32 && r.Y == ytSingle ? 0.001f : 0, 0);
    EXPECT_EQ(To(def, {r.Point}), r.Expected.Get());
  }
}

TEST(ConvertTo, BinaryHeadIsZerosAndOffsetIsNotApplied) {
  TDefinition def;
  def.Types(xtInt16, ytInt16).Head(5).Offset(100).Coefs(0, 0.5f);
  // The 5-byte head is zeros, X stays 1 because the offset of 100 is not subtracted, and Y is 2 /
  // 0.5, which is 4.
  EXPECT_EQ(To(def, {{1, 2}}), TBytes().Zeros(5).I16(1).I16(4).Get());
  // A partial point at the end of the stream is not written.
  TVXMemoryStream source = StreamOf({{1, 2}}), target;
  source.Seek(8);
  source.Write("xyz", 3);
  VXConvertTo(def.Get(), &source, &target);
  // The source now holds 11 bytes, one point and three spare, so the target is the 5-byte head
  // plus two int16 values, 9 bytes in all.
  EXPECT_EQ(target.Size(), 9u);
}

TEST(ConvertTo, FailuresNameTheCause) {
  struct {
    const char* Name;
    TFileFormatKind Kind;
    int X, Y;
    int32_t Head;
    std::string Message;
  } rows[] = {
      {"unknown X type", fkBinary, 12, int(ytSingle), 0, "VXConvertTo E.XValueType"},
      {"no Y type", fkBinary, int(xtSingle), int(ytNone), 0, "VXConvertTo E.YValueType"},
      {"unknown Y type", fkBinary, int(xtSingle), 9, 0, "VXConvertTo E.YValueType"},
      {"Dovra", fkDOSDovra, int(xtSingle), int(ytSingle), 0, "VXConvertTo Invalid FileFormatKind"},
      {"negative head", fkBinary, int(xtSingle), int(ytSingle), -1, "VXConvertTo invalid HeadLen -1"},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.Name);
    TDefinition def;
    // Export checks the kind, the value types and the head length as import does, and names the
    // cause under its own function name.
    def.Kind(r.Kind).Types(TXValueType(r.X), TYValueType(r.Y)).Head(r.Head);
    try {
      To(def, {{1, 2}});
      ADD_FAILURE() << "converted";
    } catch (const EForeignFormat& e) {
      EXPECT_EQ(std::string(e.what()), r.Message);
    }
  }
  TVXMemoryStream s;
  try {
    VXConvertTo(nullptr, &s, &s);
    ADD_FAILURE() << "converted";
  } catch (const EForeignFormat& e) {
    EXPECT_STREQ(e.what(), "VXConverTo nil params");
  }
}

// ---------------------------------------------------------------- both ways

TEST(ConvertRoundTrip, TextAndMillisecondFilesGiveThePointsBack) {
  std::vector<TPt> pts;
  // Makes 2001 points: X in steps of 0.02 with small Y values, plus a last point with X 1e-6 and Y
  // near the negative single limit.
  for (int i = 0; i < 2000; ++i) pts.push_back({float(i * 0.02), float(std::sin(i * 0.01) * 1e-3 * (i % 7 - 3))});
  pts.push_back({1e-6f, -3.4e38f});
  struct {
    const char* Name;
    TFileFormatKind Kind;
    TXValueType X;
    TYValueType Y;
    float XCoef;
    size_t Compared;  // the millisecond file holds only whole milliseconds
  } rows[] = {
      {"text", fkText, xtNone, ytNone, 0, pts.size()},
      {"milliseconds", fkBinary, xtInt32, ytSingle, 0.001f, pts.size() - 1},
      {"singles", fkBinary, xtSingle, ytSingle, 0, pts.size()},
  };
  // The text row leaves both types at none, yet X and Y come back, since text files carry both
  // values. In the millisecond file the last X, 1e-6, is stored as 0 whole milliseconds, so only
  // the point count covers it. The text form gives every single back exactly, because 15
  // significant digits are more than a single needs.
  for (auto& r : rows) {
    SCOPED_TRACE(r.Name);
    TDefinition def;
    def.Kind(r.Kind).Types(r.X, r.Y).Coefs(r.XCoef, 0);
    TVXMemoryStream source = StreamOf(pts), file, back;
    VXConvertTo(def.Get(), &source, &file);
    VXConvertFrom(def.Get(), &file, &back);
    const std::vector<TPt> got = PointsOf(back);
    ASSERT_EQ(got.size(), pts.size());
    for (size_t i = 0; i < r.Compared; ++i) ASSERT_EQ(got[i], pts[i]) << i;
  }
}

// A "$" followed by hex digits decodes to the character with that value, and leading zeros are
// allowed; a value above 255 or a non-hex digit leaves the text as written. ParseTextNumber
// accepts surrounding blanks and a leading point, but rejects doubled signs, commas, infinities,
// NaN, hexadecimal and incomplete exponents.
TEST(ConvertHelpers, DelimiterAndNumberText) {
  EXPECT_EQ(DecodeDelimiter("$09"), "\t");
  EXPECT_EQ(DecodeDelimiter("$3b"), ";");
  EXPECT_EQ(DecodeDelimiter("$0009"), "\t");
  EXPECT_EQ(DecodeDelimiter("$100"), "$100");
  EXPECT_EQ(DecodeDelimiter("$g"), "$g");
  EXPECT_EQ(DecodeDelimiter(";"), ";");
  double v = 0;
  EXPECT_TRUE(ParseTextNumber(" .5 ", v));
  EXPECT_EQ(v, 0.5);
  for (const char* bad : {"", "+", "1,5", "1.5.5", "--1", "+-1", "inf", "NaN", "1e", "0x1p3", "1 2"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseTextNumber(bad, v));
  }
}

}  // namespace
}  // namespace elx::test
