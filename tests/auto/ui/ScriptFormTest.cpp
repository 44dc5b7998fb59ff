// The script window, offscreen: files with the save question, runs and their log, errors that
// move the caret, the command box, stopping an endless script, and the paint window of GRAPH.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include "auto/VXScript.h"
#include "auto/ui/PaintForm.h"
#include "auto/ui/ScriptForm.h"
#include "tests/app/ui/WindowTestMain.h"
#include "tests/auto/ui/ScriptUiFixture.h"

namespace elx {
namespace {

// The question asked whenever unsaved editor text would otherwise be lost.
constexpr const char* kSaveQuestion = "File is not saved, save now?";

class ScriptFormTest : public test::TScriptUiFixture {
 protected:
  // What the operator typed into the editor.
  static void Type(TScriptForm& form, const QString& text) {
    // Focus, then the caret to the end, then insertion: text is appended as typed and the document
    // counts as changed.
    form.Editor()->setFocus();
    form.Editor()->moveCursor(QTextCursor::End);
    form.Editor()->insertPlainText(text);
  }
  // Run replaces the editor's text, which asks nothing, and runs it with the given kind.
  void Run(TScriptForm& form, const QString& text, TScriptRunKind kind = TScriptRunKind::Main) {
    form.Editor()->setPlainText(text);
    form.RunScript(kind);
  }

  // Windows is built from the fixture's setup; it makes a host for each form and holds the shared
  // paint window.
  TScriptWindows Windows{WindowsSetup()};
};

TEST_F(ScriptFormTest, NewOpenAndSaveAskOnlyWhenTheEditorChanged) {
  TScriptForm form(Windows.NewHost());
  EXPECT_EQ(form.windowTitle(), "Demo");
  // A new form starts with the title Demo and TScriptForm::kInitialText.
  EXPECT_EQ(form.Editor()->toPlainText(), "Program IFSTest;\nBegin\nEnd.");
  // Monospaced as the reader sees it: some monospaced fonts do not say so to Qt.
  const QFontMetrics metrics(form.Editor()->font());
  // Equal widths for narrow and wide letters check that the font really is monospaced.
  EXPECT_EQ(metrics.horizontalAdvance("iiiiiiii"), metrics.horizontalAdvance("WWWWWWWW"));
  EXPECT_TRUE(form.NewScript());  // unchanged: no question

  // Cancel keeps the text; No throws it away.
  Type(form, "\n{ changed }");
  // Prompt.Expect fixes the question the form must ask next and the answer it gets; Cancel makes
  // NewScript return false.
  Prompt.Expect(TPromptKind::Confirmation, kSaveQuestion, TPromptButtons::YesNoCancel, prCancel);
  EXPECT_FALSE(form.NewScript());
  EXPECT_TRUE(form.Editor()->toPlainText().endsWith("{ changed }"));
  Prompt.Expect(TPromptKind::Confirmation, kSaveQuestion, TPromptButtons::YesNoCancel, prNo);
  EXPECT_TRUE(form.NewScript());
  EXPECT_EQ(form.Editor()->toPlainText(), TScriptForm::kInitialText);

  // Save as: the name gets ".ifs"; the text is written in Windows-1252.
  Type(form, QString::fromUtf8("\n{ caf\u00e9 }"));
  // saved has no extension; SaveScriptAs adds ".ifs" to it.
  const std::string saved = ScriptsDir + "first";
  form.SaveDialog = [&] { return QString::fromStdString(saved); };
  EXPECT_TRUE(form.SaveScriptAs());
  EXPECT_EQ(form.FileName().toStdString(), saved + ".ifs");
  const std::vector<uint8_t> bytes = test::ReadBytes(saved + ".ifs");
  // The é is written as the single byte 0xE9, not as two UTF-8 bytes.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "Program IFSTest;\nBegin\nEnd.\n{ caf\xE9 }");
  EXPECT_TRUE(form.NewScript());  // saved: no question

  // Open: after Yes the changed text goes to its file first; the opened file's base name is
  // the command box's text and the log is cleared.
  const std::string other = Script("Other.ifs", "begin\n  Writeln('\xE0 la carte');\nend.");
  // After NewScript the editor has no file, so Yes goes through SaveDialog, which names
  // second.ifs.
  form.SaveDialog = [&] { return QString::fromStdString(ScriptsDir + "second.ifs"); };
  form.OpenDialog = [&] { return QString::fromStdString(other); };
  form.Log()->appendPlainText("old line");
  Type(form, "\n{ second }");
  Prompt.Expect(TPromptKind::Confirmation, kSaveQuestion, TPromptButtons::YesNoCancel, prYes);
  EXPECT_TRUE(form.OpenScript());
  EXPECT_TRUE(std::filesystem::exists(ScriptsDir + "second.ifs"));
  EXPECT_EQ(form.Editor()->toPlainText(), QString::fromUtf8("begin\n  Writeln('\u00e0 la carte');\nend."));
  EXPECT_EQ(form.CommandBox()->currentText(), "Other");
  EXPECT_EQ(form.FileName().toStdString(), other);
  EXPECT_TRUE(form.Log()->toPlainText().isEmpty());

  // Save goes to the known file without a dialog.
  form.SaveDialog = [] {
    ADD_FAILURE() << "unexpected save dialog";
    return QString();
  };
  Type(form, "\n{ more }");
  EXPECT_TRUE(form.SaveScript());
  const std::vector<uint8_t> again = test::ReadBytes(other);
  EXPECT_TRUE(std::string(again.begin(), again.end()).ends_with("{ more }"));

  // A cancelled open dialog changes nothing.
  form.OpenDialog = [] { return QString(); };
  // An empty path from OpenDialog counts as cancel: OpenScript returns false and the file name
  // stays.
  EXPECT_FALSE(form.OpenScript());
  EXPECT_EQ(form.FileName().toStdString(), other);
}

TEST_F(ScriptFormTest, CommandsAsTheOperatorKnowsThem) {
  TScriptForm form(Windows.NewHost());
  struct TCase {
    const char* Caption;
    QKeySequence Key;
  };
  // Each command's caption with its & accelerator and its shortcut; an empty QKeySequence means no
  // shortcut.
  const TCase cases[] = {
      {"&New", {}},
      {"&Open", QKeySequence(Qt::CTRL | Qt::Key_O)},
      {"&Save", QKeySequence(Qt::CTRL | Qt::Key_S)},
      {"Save &as", {}},
      {"E&xit", {}},
      {"&Run", QKeySequence(Qt::Key_F9)},
      {"&Stop", QKeySequence(Qt::CTRL | Qt::Key_F2)},
      {"Run &Procedure", {}},
      {"Run with &Variables", {}},
      {"Run with &Class", {}},
      {"Cleanup", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Caption);
    // Command looks actions up by caption; a missing one is reported and skipped, so the remaining
    // cases still run.
    QAction* a = form.Command(c.Caption);
    if (!a) {
      ADD_FAILURE() << "no command " << c.Caption;
      continue;
    }
    EXPECT_EQ(a->shortcut(), c.Key);
    // Only Stop waits for a running script.
    EXPECT_EQ(a->isEnabled(), std::string(c.Caption) != "&Stop");
  }
}

TEST_F(ScriptFormTest, AnOpenedScriptFindsItsUnitsBesideIt) {
  const std::filesystem::path elsewhere = Dir.Path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  test::WriteBytes((elsewhere / "Helper.IFS").string(),
                   "unit Helper;\ninterface\nprocedure Hello;\nimplementation\n"
                   "procedure Hello;\nbegin\n  Writeln('from the helper');\nend;\nend.");
  // Main.ifs and Helper.IFS lie outside the scripts folder; the unit must be found beside Main.ifs
  // although the case differs.
  test::WriteBytes((elsewhere / "Main.ifs").string(), "uses Helper;\nbegin\n  Hello;\nend.");
  TScriptForm form(Windows.NewHost());
  form.OpenDialog = [&] { return QString::fromStdString((elsewhere / "Main.ifs").string()); };
  ASSERT_TRUE(form.OpenScript());
  form.RunScript();
  EXPECT_TRUE(Lines(form.Log()).contains("from the helper")) << form.Log()->toPlainText().toStdString();
}

TEST_F(ScriptFormTest, ClosingAsksWhenChangedAndCancelKeepsTheWindow) {
  // A QPointer turns null when the form is deleted, which is how the test sees the deletion.
  QPointer<TScriptForm> form = new TScriptForm(Windows.NewHost());
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->show();
  Type(*form, "\n{ changed }");
  Prompt.Expect(TPromptKind::Confirmation, kSaveQuestion, TPromptButtons::YesNoCancel, prCancel);
  // On Cancel, close returns false and the form remains.
  EXPECT_FALSE(form->close());
  ASSERT_TRUE(form);
  Prompt.Expect(TPromptKind::Confirmation, kSaveQuestion, TPromptButtons::YesNoCancel, prNo);
  EXPECT_TRUE(form->close());
  // A form closed with WA_DeleteOnClose is deleted later, so deferred deletes are delivered before
  // the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(form);
}

TEST_F(ScriptFormTest, ARunShowsTheScriptsLinesInTheLog) {
  TScriptForm form(Windows.NewHost());
  form.resize(640, 420);
  form.show();
  form.Log()->appendPlainText("from before");
  // The command box's text is the run's command line: "demo alpha \"b c\"" gives ParamCount 2 with
  // ParamStr(2) equal to "b c".
  form.CommandBox()->setEditText("demo alpha \"b c\"");
  Run(form,
      "Program Lines;\n"
      "var i: Integer;\n"
      "begin\n"
      "  Writeln('first line');\n"
      "  for i := 1 to ParamCount do Writeln(ParamStr(i));\n"
      "end.");
  // "from before" is missing: a run clears the log first.
  EXPECT_EQ(Lines(form.Log()),
            (QStringList{"Script is running.", "first line", "alpha", "b c", "Script finished, no errors."}));
  EXPECT_TRUE(form.Command("&Run")->isEnabled());
  EXPECT_FALSE(form.Command("&Stop")->isEnabled());
  Keep(form.grab().toImage(), "script-window.png");
}

TEST_F(ScriptFormTest, AnErrorMovesTheCaretToItsPlace) {
  struct TCase {
    const char* Name;
    const char* Text;
    int Line;
  };
  const TCase cases[] = {
      {"run error", "var i: Integer;\nbegin\n  i := 0;\n  Writeln(IntToStr(10 div i));\nend.", 4},
      {"compile error", "begin\n  Writeln('a');\n  NoSuchRoutine(1);\nend.", 3},
  };
  TScriptForm form(Windows.NewHost());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The caret is set to the start before each case, so its place afterwards shows the error
    // moved it.
    form.Editor()->moveCursor(QTextCursor::Start);
    Run(form, c.Text);
    const pas::TPasErrorInfo& error = form.Host().Error();
    EXPECT_TRUE(error.Failed());
    EXPECT_EQ(error.Pos.Line, c.Line);
    // blockNumber and positionInBlock count from 0 while error positions count from 1; std::max
    // treats a column of 0 as 1.
    EXPECT_EQ(form.Editor()->textCursor().blockNumber() + 1, c.Line);
    EXPECT_EQ(form.Editor()->textCursor().positionInBlock() + 1, std::max(error.Pos.Col, 1));
    EXPECT_TRUE(form.Log()->toPlainText().contains(QString::fromStdString(form.Host().ErrorMessage())))
        << form.Log()->toPlainText().toStdString();
    EXPECT_FALSE(form.Log()->toPlainText().contains("Script finished, no errors."));
  }
}

TEST_F(ScriptFormTest, TheOtherWaysToRun) {
  TScriptForm form(Windows.NewHost());
  const QString withTest = "procedure test;\nbegin\n  Writeln('in test');\nend;\n\nbegin\n  Writeln('main');\nend.";
  Run(form, withTest, TScriptRunKind::Procedure);
  EXPECT_TRUE(Lines(form.Log()).contains("in test"));
  EXPECT_FALSE(Lines(form.Log()).contains("main"));

  // Without a procedure test, Procedure kind logs the failure and runs nothing of the main block.
  Run(form, "begin\n  Writeln('main');\nend.", TScriptRunKind::Procedure);
  EXPECT_TRUE(form.Log()->toPlainText().contains("procedure test; not found!")) << form.Log()->toPlainText().toStdString();
  EXPECT_FALSE(Lines(form.Log()).contains("main"));

  Run(form, "begin\n  Writeln(Demo);\nend.", TScriptRunKind::WithVariables);
  EXPECT_TRUE(Lines(form.Log()).contains("Demo 1.0")) << form.Log()->toPlainText().toStdString();

  Run(form, "begin\n  MyStringList.Add('one');\n  MyStringList.Add('two');\n  Writeln(IntToStr(MyStringList.Count));\nend.",
      TScriptRunKind::WithClass);
  EXPECT_TRUE(Lines(form.Log()).contains("2")) << form.Log()->toPlainText().toStdString();
  EXPECT_TRUE(Lines(form.Log()).contains("Script finished, no errors."));

  // The menu commands run the same.
  form.Editor()->setPlainText(withTest);
  form.Command("Run &Procedure")->trigger();
  EXPECT_TRUE(Lines(form.Log()).contains("in test"));
  form.Command("Cleanup")->trigger();
}

TEST_F(ScriptFormTest, TheCommandBoxLoadsRunsAndRemembers) {
  Script("Greet.IFS", "begin\n  Writeln('hello ' + ParamStr(1));\nend.");
  TScriptForm form(Windows.NewHost());
  form.show();
  QLineEdit* box = form.CommandBox()->lineEdit();

  // A script that does not exist.
  form.CommandBox()->setEditText("nosuch 1 2");
  // An unknown command is logged as unrecognized and does not enter the history.
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_TRUE(Lines(form.Log()).contains("Unrecognized command: nosuch 1 2"));
  EXPECT_EQ(form.CommandBox()->count(), 0);

  // The space bar loads the named script and runs nothing.
  form.CommandBox()->setEditText("greet");
  // Space after a name loads that script into the editor and leaves the space in the box.
  QTest::keyClick(box, Qt::Key_Space);
  EXPECT_TRUE(form.Editor()->toPlainText().contains("hello"));
  EXPECT_EQ(form.CommandBox()->currentText(), "greet ");
  EXPECT_FALSE(Lines(form.Log()).contains("Script is running."));

  // Enter runs it with the box's text as command line, the trimmed text goes to the history once.
  form.Editor()->setPlainText("{ replaced }");
  // Two Enters with trailing blanks add "greet world" to the history only once; each Enter loads
  // greet again over "{ replaced }".
  for (int i = 0; i < 2; ++i) {
    form.CommandBox()->setEditText("greet world  ");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(Lines(form.Log()).contains("hello world")) << form.Log()->toPlainText().toStdString();
  }
  EXPECT_TRUE(form.Editor()->toPlainText().contains("hello"));
  ASSERT_EQ(form.CommandBox()->count(), 1);
  EXPECT_EQ(form.CommandBox()->itemText(0), "greet world");
}

TEST_F(ScriptFormTest, F9RunsAnEndlessScriptThatCtrlF2Stops) {
  TScriptForm form(Windows.NewHost());
  form.show();
  form.activateWindow();
  // The window is made active so the keys sent by QTest reach it.
  QApplication::setActiveWindow(&form);
  form.Editor()->setPlainText("var n: Integer;\nbegin\n  n := 0;\n  while True do\n    n := n + 1;\nend.");
  form.Editor()->setFocus();

  // While the script runs: another timer fires, the menus show the run, then the operator stops it.
  bool ticked = false, runEnabled = true, stopEnabled = false;
  // These timers fire only because the running script keeps processing events; at 60 ms the menu
  // state is read, then Ctrl+F2 is sent.
  QTimer::singleShot(20, &form, [&] { ticked = true; });
  QTimer::singleShot(60, &form, [&] {
    runEnabled = form.Command("&Run")->isEnabled();
    stopEnabled = form.Command("&Stop")->isEnabled();
    QTest::keyClick(form.Editor(), Qt::Key_F2, Qt::ControlModifier);
  });
  // Should the key not arrive, the test ends the script itself and fails.
  bool rescued = false;
  // The 20 s timer returns at once if the run has already ended.
  QTimer::singleShot(20000, &form, [&] {
    if (!form.Host().Running()) return;
    rescued = true;
    form.Host().Stop();
  });
  // keyClick returns only after the run ends, so every check below sees the state after the stop.
  QTest::keyClick(form.Editor(), Qt::Key_F9);
  EXPECT_FALSE(rescued);
  EXPECT_TRUE(ticked);
  EXPECT_FALSE(runEnabled);
  EXPECT_TRUE(stopEnabled);
  EXPECT_EQ(form.Host().Error().Code, pas::TPasError::Stopped);
  EXPECT_TRUE(form.Command("&Run")->isEnabled());
  EXPECT_FALSE(form.Command("&Stop")->isEnabled());
  EXPECT_TRUE(Lines(form.Log()).first() == "Script is running.");
}

TEST_F(ScriptFormTest, ClosingWhileAScriptRunsStopsItAndThenCloses) {
  QPointer<TScriptForm> form = new TScriptForm(Windows.NewHost());
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->show();
  form->Editor()->setPlainText("begin\n  while True do ;\nend.");
  form->Editor()->document()->setModified(false);
  // The close fires during the run; the running script is stopped, and the form is deleted only
  // after RunScript has returned.
  QTimer::singleShot(30, form, [&] { form->close(); });
  form->RunScript();
  ASSERT_TRUE(form);  // not while the run was on its stack
  EXPECT_EQ(form->Host().Error().Code, pas::TPasError::Stopped);
  // Up to 20 rounds of events and deferred deletes let the delayed close finish.
  for (int i = 0; i < 20 && form; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_FALSE(form);
}

TEST_F(ScriptFormTest, GraphDrawsInThePaintWindow) {
  TScriptForm form(Windows.NewHost());
  Run(form,
      "Program Draw;\n"
      "uses GRAPH;\n"
      "begin\n"
      "  ShowPaintWindow(120, 90);\n"
      "  Clear(16777215);\n"                          // white
      "  FilledRectangle(10, 10, 30, 30, 255);\n"      // red: 0x0000FF
      "  Line(0, 60, 119, 60, 16711680);\n"            // blue: 0xFF0000
      "  Rectangle(40, 10, 60, 30, 65280);\n"          // green outline, filled with the red brush
      "  Circle(90, 30, 10, 65535);\n"                 // yellow: 0x00FFFF
      "  Update;\n"
      "end.");
  ASSERT_TRUE(Lines(form.Log()).contains("Script finished, no errors.")) << form.Log()->toPlainText().toStdString();
  // The paint window is one window held by Windows, not by the form.
  TPaintForm& paint = Windows.PaintWindow();
  EXPECT_EQ(paint.windowTitle(), "Paint Form");
  EXPECT_TRUE(paint.isVisible());
  // ShowPaintWindow(120, 90) gives the window that size.
  EXPECT_EQ(paint.size(), QSize(120, 90));
  const QImage shown = paint.grab().toImage();
  Keep(shown, "paint-window.png");
  struct TPixel {
    const char* Name;
    QPoint At;
    QColor Color;
  };
  // Per these pixels, FilledRectangle(10, 10, 30, 30) fills up to column 29 but not 30, the
  // outline for x 40 to 60 has its right edge at 59, and the circle of radius 10 around (90, 30)
  // passes through (90, 20) with a white inside.
  const TPixel pixels[] = {
      {"filled rectangle", {20, 20}, Qt::red},
      {"filled rectangle's last column", {29, 29}, Qt::red},
      {"right of the filled rectangle", {30, 20}, Qt::white},
      {"line", {50, 60}, Qt::blue},
      {"outline left", {40, 20}, Qt::green},
      {"outline top", {50, 10}, Qt::green},
      {"outline right", {59, 20}, Qt::green},
      {"inside the outline: the brush", {50, 20}, Qt::red},
      {"circle top", {90, 20}, Qt::yellow},
      {"circle centre", {90, 30}, Qt::white},
      {"background", {5, 80}, Qt::white},
  };
  for (const TPixel& p : pixels) {
    SCOPED_TRACE(p.Name);
    EXPECT_EQ(shown.pixelColor(p.At), p.Color) << shown.pixelColor(p.At).name().toStdString();
  }
  // Picture holds the same drawing as the window shows.
  EXPECT_EQ(paint.Picture().pixelColor(20, 20), QColor(Qt::red));

  Run(form, "uses GRAPH;\nbegin\n  HidePaintWindow;\nend.");
  EXPECT_FALSE(paint.isVisible());
  // Without "uses GRAPH" its procedures are unknown.
  Run(form, "begin\n  HidePaintWindow;\nend.");
  // GRAPH's procedures are known only to scripts that use GRAPH.
  EXPECT_EQ(form.Host().Error().Code, pas::TPasError::UnknownIdentifier);
}

// ScriptColor reads the value as blue, green, red from high byte to low: 0x123456 gives red 0x56,
// green 0x34, blue 0x12.
TEST(ScriptColorTest, RedIsTheLowByte) {
  EXPECT_EQ(ScriptColor(0x0000FF), QColor(255, 0, 0));
  EXPECT_EQ(ScriptColor(0x00FF00), QColor(0, 255, 0));
  EXPECT_EQ(ScriptColor(0xFF0000), QColor(0, 0, 255));
  EXPECT_EQ(ScriptColor(0x123456), QColor(0x56, 0x34, 0x12));
  EXPECT_EQ(ScriptColor(-1), QColor(255, 255, 255));  // the high byte is ignored
}

}  // namespace
}  // namespace elx

// RunWindowTests sets up the offscreen QApplication and the run's own program folder these window
// tests need.
int main(int argc, char** argv) { return elx::test::RunWindowTests(argc, argv); }
