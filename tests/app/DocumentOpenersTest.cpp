/*
 * Checks how a file name is routed to the opener registered for its extension, which files the
 * default opener takes (unknown, extensionless and declined ones), and what Open and CanOpen
 * return.
 */
#include <gtest/gtest.h>

#include "app/DocumentOpeners.h"

namespace elx {
namespace {

TEST(DocumentOpeners, EachKindToItsOpenerTheRestToTheChromatogramWindow) {
  std::vector<std::string> opened;
  TDocumentOpeners openers;
  // Each opener records its kind, the name it received and ' ro' for read-only mode, then gives a
  // fixed answer. opened is captured by reference, so clearing it for each row resets the record.
  auto record = [&](const std::string& kind, TOpenResult answer) {
    return [&opened, kind, answer](const std::string& name, TOpenMode mode) {
      opened.push_back(kind + " " + name + (mode == TOpenMode::ReadOnly ? " ro" : ""));
      return answer;
    };
  };
  openers.Register(".VXS", record("sequence", TOpenResult::Opened));
  // This opener is registered as '.usp' but is reached by 'p.USP', so the extension match ignores
  // case.
  openers.Register(".usp", record("program", TOpenResult::Declined));
  openers.Register(".VXC", record("calibration", TOpenResult::Failed));  // told the operator
  openers.SetDefault(record("chromatogram", TOpenResult::Opened));
  struct {
    const char* Name;
    std::string File;
    TOpenMode Mode;
    std::string DefaultExt;
    std::vector<std::string> Opened;
    bool Result = true;
  } rows[] = {
      {"by its extension, upper-cased", "/d/run.vxs", TOpenMode::Normal, ".VXF", {"sequence /d/run.vxs"}},
      {"any other kind", "/d/run.VXF", TOpenMode::ReadOnly, ".VXF", {"chromatogram /d/run.VXF ro"}},
      {"a declined file goes to the chromatogram window", "/d/p.USP", TOpenMode::Normal, ".VXF",
       {"program /d/p.USP", "chromatogram /d/p.USP"}},
      {"no extension: the dialog's kind", "/d/DATA1", TOpenMode::Normal, ".VXF", {"chromatogram /d/DATA1.VXF"}},
      {"no extension with the sequence kind selected", "/d/DATA1", TOpenMode::Normal, ".VXS",
       {"sequence /d/DATA1.VXS"}},
      {"a file its opener could not open goes nowhere else", "/d/cal.VXC", TOpenMode::Normal, ".VXF",
       {"calibration /d/cal.VXC"}, false},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.Name);
    opened.clear();
    // A Declined file goes on to the default opener, and only Failed makes Open return false. A
    // name without an extension gets the dialog's kind appended before the lookup.
    EXPECT_EQ(openers.Open(r.File, r.Mode, r.DefaultExt), r.Result);
    EXPECT_EQ(opened, r.Opened);
  }
  EXPECT_FALSE(TDocumentOpeners().Open("/d/x.VXF", TOpenMode::Normal));  // nobody to open it
  EXPECT_FALSE(TDocumentOpeners().CanOpen("/d/x.VXF"));
  EXPECT_TRUE(openers.CanOpen("/d/x.ANY"));  // the default opener takes every kind
}

}  // namespace
}  // namespace elx
