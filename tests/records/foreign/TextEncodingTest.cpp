// Texts of foreign files into record text, and the dates exports write.
#include <gtest/gtest.h>

#include <string>

#include "core/NumText.h"
#include "records/foreign/TextEncoding.h"

namespace elx {
namespace {

TEST(TextEncoding, Utf8BecomesWindows1252AndWhatItCannotHoldIsCounted) {
  struct {
    const char* Name;
    std::string In, Out;
    size_t Replaced;
  } rows[] = {
      {"plain ASCII", "Std 1", "Std 1", 0},
      {"Latin-1 range", "Caf\xC3\xA9 \xC2\xB5g", "Caf\xE9 \xB5g", 0},
      {"the code page's own 0x80..0x9F", "\xE2\x82\xAC \xE2\x80\x93 \xE2\x84\xA2", "\x80 \x96 \x99", 0},
      {"characters it has not", "A\xE6\xA0\x87\xF0\x9F\x98\x80" "B", "A??B", 2},
      {"a byte order mark is dropped", "\xEF\xBB\xBFRun", "Run", 0},
      {"no valid UTF-8: already Windows-1252", "Caf\xE9", "Caf\xE9", 0},
      {"an overlong form is no UTF-8", "\xC0\xAF", "\xC0\xAF", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const TForeignText t = Utf8ToRecordText(row.In);
    EXPECT_EQ(t.Text, row.Out);
    EXPECT_EQ(t.Replaced, row.Replaced);
  }
  EXPECT_EQ(RecordTextToUtf8("Caf\xE9 \x80 \xB5"), "Caf\xC3\xA9 \xE2\x82\xAC \xC2\xB5");
}

TEST(TextEncoding, DatesAsExportsWriteThem) {
  const double day = double(DaysFromCivil(2024, 3, 15));
  // 14:02:11 as a fraction of a day, added to the day count.
  const double at = day + (14 * 3600 + 2 * 60 + 11) / 86400.0;
  struct {
    const char* Text;
    bool Ok;
    double Days;
  } rows[] = {
      {"2024-03-15 14:02:11", true, at},
      {"2024-03-15T14:02:11+01:00", true, at},
      {"2024/03/15 14:02:11", true, at},
      {"15.03.2024 14:02:11", true, at},
      {"3/15/2024 2:02:11 PM", true, at},
      {"15/3/2024 14:02:11", true, at},  // the first number cannot be a month
      {"20240315140211+0100", true, at},
      {"2024-03-15", true, day},
      {"2024-02-30", false, 0},
      {"yesterday", false, 0},
      {"14:02", false, 0},
  };
  // The offsets +01:00 and +0100 give the same value as no offset, so the zone is not applied. A
  // date alone gives midnight. Day 30 of February, plain words and a bare time all fail.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Text);
    // -1 is only a starting value; days is compared only when parsing succeeds.
    double days = -1;
    EXPECT_EQ(ParseDateText(row.Text, days), row.Ok);
    if (row.Ok) {
      EXPECT_NEAR(days, row.Days, 1e-9);
    }
  }
}

}  // namespace
}  // namespace elx
