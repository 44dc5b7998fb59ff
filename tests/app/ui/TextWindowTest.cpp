// The text window: finding, copying and raw printing, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

#include "app/RawPrint.h"
#include "app/ui/TextWindow.h"
#include "core/Services.h"
#include "tests/TestUtil.h"

namespace elx {
namespace {

TEST(FindInText, AsTheFindDialogSearches) {
  // Offsets used below: DataDir at 0 and 31 (between parentheses), HomeDir at 16, DataDirX at 40.
  const QString text = "DataDir=/x/DATA\nHomeDir=/root\n(DataDir) DataDirX";
  struct {
    const char* Name;
    QString What;
    int SelStart, SelEnd;
    TFindOptions Options;
    int Expected;
  } rows[] = {
      {"case does not matter without match case", "datadir", 0, 0, {}, 0},
      {"match case", "datadir", 0, 0, {.MatchCase = true}, -1},
      {"down starts after the selection", "DataDir", 0, 7, {}, 31},
      {"up ends before the selection", "DataDir", 31, 38, {.Down = false}, 0},
      {"up finds nothing that lies only after the caret", "HomeDir", 3, 3, {.Down = false}, -1},
      {"a whole word between separators", "DataDir", 1, 1, {.WholeWord = true}, 31},
      {"a part of a word is passed over, not the end of the search", "DataDirX", 0, 0, {.WholeWord = true}, 40},
      {"nothing to find", "", 0, 0, {}, -1},
  };
  // FindInText returns the offset where the match starts, or -1; down searches from SelEnd
  // onwards, up only before SelStart.
  for (auto& r : rows) {
    SCOPED_TRACE(r.Name);
    EXPECT_EQ(FindInText(text, r.What, r.SelStart, r.SelEnd, r.Options), r.Expected);
  }
}

// A printer that keeps the jobs it gets.
struct TRecordingPrinter : IRawPrinter {
  struct TJob {
    std::string Printer, Document, Text;
  };
  // Points into the test's own vector, so the jobs stay readable after the printer is handed to
  // SetRawPrinter.
  std::vector<TJob>* Jobs;
  // When not empty, every PrintRaw throws EPrintJob with this text and records nothing.
  std::string Fail;
  explicit TRecordingPrinter(std::vector<TJob>* jobs) : Jobs(jobs) {}
  void PrintRaw(const std::string& printer, const std::string& document, const std::string& text) override {
    if (!Fail.empty()) throw EPrintJob(Fail);
    Jobs->push_back({printer, document, text});
  }
};

TEST(TextWindow, FindsCopiesAndPrintsAsItShows) {
  std::vector<TRecordingPrinter::TJob> jobs;
  SetRawPrinter(std::make_unique<TRecordingPrinter>(&jobs));
  TTextWindow w("Environmental Variables", "ExeDir=/opt/elx/\nDataDir=/opt/elx/DATA/");
  // The caret starts at 0; the case-insensitive match is the DataDir at offset 17, after the first
  // line, and it becomes the selection.
  EXPECT_TRUE(w.FindNext("datadir", {}));
  EXPECT_EQ(w.textCursor().selectedText(), "DataDir");
  EXPECT_FALSE(w.FindNext("ExeDir", {}));  // only before the caret
  w.CopySelected();
  EXPECT_EQ(QApplication::clipboard()->text(), "DataDir");
  // Job 0: the selected "DataDir" only.
  w.PrintSelected();
  w.CopyAll();
  EXPECT_EQ(QApplication::clipboard()->text(), w.toPlainText());
  // Job 1: the whole text.
  w.PrintAll();
  QTextCursor none = w.textCursor();
  none.clearSelection();
  w.setTextCursor(none);
  w.PrintSelected();  // an empty job
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0].Document, "Environmental Variables");
  EXPECT_EQ(jobs[0].Printer, "");  // the default printer
  EXPECT_EQ(jobs[0].Text, "DataDir");
  EXPECT_EQ(jobs[1].Text, "ExeDir=/opt/elx/\nDataDir=/opt/elx/DATA/");
  EXPECT_EQ(jobs[2].Text, "");
  // Reset so no later test prints into a vector that has gone out of scope.
  SetRawPrinter(nullptr);
}

TEST(TextWindow, APrintingErrorIsShown) {
  std::vector<TRecordingPrinter::TJob> jobs;
  auto printer = std::make_unique<TRecordingPrinter>(&jobs);
  printer->Fail = "Error printing the document \"Notice\".";
  SetRawPrinter(std::move(printer));
  // Collects the log lines checked below.
  test::TRecordingServices services;
  std::vector<std::string> shown;
  // Records the message instead of showing a box, and answers OK so the call returns.
  Services().Prompt = [&](TPromptKind, std::string_view text, TPromptButtons) {
    shown.emplace_back(text);
    return int(prOK);
  };
  TTextWindow w("Notice", "text");
  // The printer throws; the window shows the EPrintJob text once and logs it with the "ERR: "
  // prefix.
  w.PrintAll();
  EXPECT_EQ(shown, std::vector<std::string>{"Error printing the document \"Notice\"."});
  EXPECT_EQ(services.LogLines, std::vector<std::string>{"ERR: Error printing the document \"Notice\"."});
  SetRawPrinter(nullptr);
}

}  // namespace
}  // namespace elx
