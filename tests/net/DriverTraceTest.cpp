// The text of trace lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/DriverTrace.h"

namespace elx::test {
namespace {

// Numbers are right-aligned to width 3, and wider ones simply take more room. F and S are eight
// hex digits, with negatives in two's complement, so -2 becomes $FFFFFFFE.
TEST(DriverTrace, HeaderFields) {
  struct TRow {
    const char* Name;
    TVXMsgInfo Info;
    const char* Text;
  };
  const std::vector<TRow> rows = {
      {"zero", {}, "DA:  0 SA:  0 CM:  0 F:$00000000 L:  0 S:$00000000"},
      {"typical query", {5, 2, 16, 0x2001, 3, 0x1A}, "DA:  5 SA:  2 CM: 16 F:$00002001 L:  3 S:$0000001A"},
      {"wider than three digits", {1234, 255, 240, 0x0C00, 16384, 0x7FFFFFFF},
       "DA:1234 SA:255 CM:240 F:$00000C00 L:16384 S:$7FFFFFFF"},
      {"negative values", {-1, -12, 0, -1, -5, -2}, "DA: -1 SA:-12 CM:  0 F:$FFFFFFFF L: -5 S:$FFFFFFFE"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(FormatMsgInfo(row.Info), row.Text);
  }
}

TEST(DriverTrace, DataBytesRightAlignedInFour) {
  const uint8_t data[] = {0, 7, 42, 255};
  // Each byte takes four columns, right-aligned; a count of zero gives an empty string.
  EXPECT_EQ(FormatTraceBytes(data, 4), "   0   7  42 255");
  EXPECT_EQ(FormatTraceBytes(data, 0), "");
}

TEST(DriverTrace, LinePrefixShowsTheLow16BitsOfTheHandle) {
  EXPECT_EQ(FormatTraceLine(1, "OPEN"), "FD:0001 OPEN");
  // Only the low 16 bits appear, as four hex digits: 0x1ABCD gives ABCD and -1 gives FFFF.
  EXPECT_EQ(FormatTraceLine(0x1ABCD, "CLOSE"), "FD:ABCD CLOSE");
  EXPECT_EQ(FormatTraceLine(-1, "CLOSE"), "FD:FFFF CLOSE");
}

}  // namespace
}  // namespace elx::test
