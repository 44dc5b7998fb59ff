/*
 * Checks how menu text is parsed into command and caption items, one for each non-empty line in
 * file order, and how that text is read from a file that may not exist.
 */
#include <gtest/gtest.h>

#include "app/AppMenuFile.h"
#include "tests/TestUtil.h"

namespace elx {
namespace {


TEST(AppMenuFile, OneItemPerLineInFileOrder) {
  struct {
    const char* Name;
    std::string Text;
    std::vector<TAppMenuItem> Items;
  } rows[] = {
      {"command and caption", "RunScript('a.IFS')=Start A\r\nStop=Stop all\r\n",
       {{"RunScript('a.IFS')", "Start A"}, {"Stop", "Stop all"}}},
      {"only the first = divides", "x:=1=Set x", {{"x:", "1=Set x"}}},
      {"empty lines are skipped, the last line needs no break", "\n\nA=B\n\nC=D", {{"A", "B"}, {"C", "D"}}},
      {"a line without =", "Beep", {{"Beep", ""}}},
      {"empty file", "", {}},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.Name);
    // The whole vector is compared, so the CRLF row also proves that the trailing carriage return
    // is left out of each caption.
    EXPECT_EQ(ParseAppMenu(r.Text), r.Items);
  }
}

TEST(AppMenuFile, AMissingFileGivesNoItems) {
  test::TTempDir dir;
  // The path does not exist yet, so this first read covers the missing file before the same path
  // is written.
  EXPECT_TRUE(ReadAppMenuFile(dir / "Menu_Application.ini").empty());
  test::WriteBytes(dir / "Menu_Application.ini", "Go=Go on\n");
  EXPECT_EQ(ReadAppMenuFile(dir / "Menu_Application.ini"), (std::vector<TAppMenuItem>{{"Go", "Go on"}}));
}

}  // namespace
}  // namespace elx
