// Text files of other programs as record text: UTF-8 (with or without byte order mark) converted
// to Windows-1252 with what it cannot hold replaced and listed by line; Windows-1252 kept.
#include <gtest/gtest.h>

#include "core/CodePage.h"

namespace elx {
namespace {

// Each row's bytes go through TextFileToRecordText, and three results are checked: the converted
// text, whether the input was taken as UTF-8, and the replaced characters. The rows show two
// paths. Input without a byte order mark that does not decode as UTF-8 is kept byte for byte with
// FromUtf8 false. Once a mark is seen, every byte that does not decode becomes "?" and is listed
// with code 0xFFFD.
TEST(CodePage, Utf8FilesBecomeWindows1252) {
  const struct {
    const char* Name;
    std::string Bytes, Text;
    bool FromUtf8;
    std::vector<std::pair<int, char32_t>> Replaced;
  } rows[] = {
      {"ASCII stays", "a,b\n1,2\n", "a,b\n1,2\n", false, {}},
      {"byte order mark dropped", "\xEF\xBB\xBFname", "name", true, {}},
      {"Latin-1 letters", "Caf\xC3\xA9 \xC2\xB5g", "Caf\xE9 \xB5g", true, {}},
      {"the code page's own 0x80 to 0x9F", "\xE2\x82\xAC \xE2\x80\x93 \xC5\xA0 \xE2\x84\xA2", "\x80 \x96 \x8A \x99", true, {}},
      {"characters it cannot hold, by line", "a\n\xE4\xB8\xAD\n\xCE\xB1\xF0\x9F\x98\x80\n", "a\n?\n??\n", true,
       {{2, 0x4E2D}, {3, 0x03B1}, {3, 0x1F600}}},
      {"Windows-1252 kept as it is", "Caf\xE9 \x80", "Caf\xE9 \x80", false, {}},
      {"overlong form is no UTF-8", "\xC0\xAF", "\xC0\xAF", false, {}},
      {"surrogate is no UTF-8", "\xED\xA0\x80", "\xED\xA0\x80", false, {}},
      {"bytes that are no UTF-8 after the mark", "\xEF\xBB\xBF" "a\xE9z\xE2\x82", "a?z??", true,
       {{1, 0xFFFD}, {1, 0xFFFD}, {1, 0xFFFD}}},
      {"a control character the code page maps elsewhere", "\xC2\x80", "?", true, {{1, 0x80}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const TRecordText t = TextFileToRecordText(row.Bytes);
    EXPECT_EQ(t.Text, row.Text);
    EXPECT_EQ(t.FromUtf8, row.FromUtf8);
    std::vector<std::pair<int, char32_t>> replaced;
    // Only Line and Code are compared, so no other member of TUnmappedChar affects the outcome.
    for (const TUnmappedChar& u : t.Replaced) replaced.emplace_back(u.Line, u.Code);
    EXPECT_EQ(replaced, row.Replaced);
  }
}

TEST(CodePage, ReplacedCharactersOfALine) {
  const TRecordText t = TextFileToRecordText("\xE4\xB8\xAD\xE6\x96\x87\nx\n\xCE\xB1");
  EXPECT_EQ(UnmappedCodes(t.Replaced, 1), "U+4E2D U+6587");
  EXPECT_EQ(UnmappedCodes(t.Replaced, 2), "");
  EXPECT_EQ(UnmappedCodes(t.Replaced, 3), "U+03B1");
}

}  // namespace
}  // namespace elx
