// The main window, rendered offscreen: what the operator sees of its menus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QEventLoop>
#include <QStatusBar>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "app/ExeLog.h"
#include "app/Settings.h"
#include "app/Timers.h"
#include "app/ui/ChildNotify.h"
#include "app/ui/LogWindow.h"
#include "app/ui/MainForm.h"
#include "core/Services.h"
#include "tests/TestUtil.h"
#include "tests/app/ui/WindowTestMain.h"

namespace elx {
namespace {

// Gives the text of each non-separator action in menu order, so indexes here count only real
// items.
QStringList Captions(const QList<QAction*>& actions) {
  QStringList out;
  for (QAction* a : actions)
    if (!a->isSeparator()) out << a->text();
  return out;
}

// Matches the menu bar text exactly, mnemonic ampersand included; returns null when no title
// matches, and the tests use the result without checking.
QMenu* MenuOf(TMainForm& w, const QString& title) {
  for (QAction* a : w.menuBar()->actions())
    if (a->text() == title) return a->menu();
  return nullptr;
}

// Each test runs in a fresh temporary directory. Saved is set when the fixture is built, before
// SetUp changes directory, so TearDown puts back the directory in force before the test.
class MainFormTest : public ::testing::Test {
 protected:
  // The application menu file is looked up in the current directory.
  void SetUp() override { QDir::setCurrent(QString::fromStdString(Dir.Path().string())); }
  void TearDown() override { QDir::setCurrent(Saved); }
  test::TTempDir Dir;
  QString Saved = QDir::currentPath();
};

// Only visible menu bar actions are counted, so a hidden "&Tools" entry is left out here while
// MenuOf, which scans every action, still finds it in the log window test.
TEST_F(MainFormTest, MenusAsTheOperatorKnowsThem) {
  TMainForm w;
  QStringList shown;
  for (QAction* a : w.menuBar()->actions())
    if (a->isVisible()) shown << a->text();
  EXPECT_EQ(shown, (QStringList{"&File", "&Application", "&Edit", "&Setup", "&Window", "&Help"}));  // no tools
  EXPECT_EQ(Captions(MenuOf(w, "&File")->actions()),
            (QStringList{"New Acquisition", "&New", "&Open", "&Close", "&Save", "Save &As...", "E&xit"}));
  EXPECT_EQ(w.windowTitle(), "Elutrix v0.79");
}

TEST_F(MainFormTest, TheApplicationMenuTakesTheItemsOfItsFile) {
  // Each "key=caption" line of Menu_Application.ini, CRLF endings included, adds its caption after
  // the fixed first item.
  test::WriteBytes(Dir / "Menu_Application.ini", "RunA=Start A\r\nRunB=Start B\r\n");
  TMainForm w;
  EXPECT_EQ(Captions(MenuOf(w, "&Application")->actions()),
            (QStringList{"Amino Acid Analyser", "Start A", "Start B"}));
}

TEST_F(MainFormTest, TheWindowMenuListsTheChildrenWithTheirNamesAsTyped) {
  TMainForm w;
  QMenu* windows = MenuOf(w, "&Window");
  QMenu* file = MenuOf(w, "&File");
  // Index 3 is "&Close" in the File menu order checked above; its enabled state is updated when
  // the Window menu is about to show, which is why the signal is emitted before each check.
  QAction* close = file->actions()[3];
  emit windows->aboutToShow();
  EXPECT_FALSE(close->isEnabled());  // nothing to close
  // "R&D.VXF" comes back as "R&&D.VXF": the ampersand is doubled so the menu shows it as typed
  // rather than as a mnemonic.
  for (const char* title : {"R&D.VXF", "Blank.VXF"}) {
    auto* child = w.ClientArea()->addSubWindow(new QWidget);
    child->setWindowTitle(title);
    child->show();
  }
  emit windows->aboutToShow();
  EXPECT_TRUE(close->isEnabled());
  EXPECT_EQ(Captions(windows->actions()),
            (QStringList{"&Cascade", "&Tile", "&Arrange Icons", "&Minimize All", "R&&D.VXF", "Blank.VXF"}));
}

TEST_F(MainFormTest, TheRecentFilesFollowTheFileMenuNumbered) {
  // Files of the list that exist, newest first; one that is gone drops out silently.
  const std::string a = Dir / "R&D.VXF", b = Dir / "run2.VXF";
  test::WriteBytes(a, "");
  test::WriteBytes(b, "");
  // Options.ini lives in AppDir(), not in the temporary directory, so it is removed after the
  // window has gone; the entry for gone.VXF names a file that was never written.
  test::WriteBytes(AppDir() + "/Options.ini",
                   "[RecentFiles]\nFile0=" + a + "\nFile1=" + Dir / "gone.VXF" + "\nFile2=" + b + "\n");
  {
    TMainForm w;
    w.Started({"elutrix"});
    QStringList captions = Captions(MenuOf(w, "&File")->actions());
    // mid(7) skips the seven fixed File items; with gone.VXF dropped, b moves up to "&2", and the
    // last entry's shortcut is Alt+2.
    EXPECT_EQ(captions.mid(7), (QStringList{"&1 " + QString::fromStdString(Dir / "R&&D.VXF"),
                                            "&2 " + QString::fromStdString(b)}));
    const QList<QAction*> actions = MenuOf(w, "&File")->actions();
    EXPECT_EQ(actions.last()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_2));
  }
  std::remove((AppDir() + "/Options.ini").c_str());
}

TEST_F(MainFormTest, TheLogWindowShowsEachLineAsItIsWritten) {
  // The fraction .5 of the fixed Now is what shows as 12:00:00 in the log line checked below.
  test::TRecordingServices services;
  Services().Now = [] { return 46367.5; };
  Services().Ticks = [] { return int64_t(1) << 40; };
  OpenSystemLog();
  {
    TMainForm w;
    QAction* open = MenuOf(w, "&Tools")->actions().value(0);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), "Log Window");
    open->trigger();
    // The second trigger must not open a second log window, so exactly one subwindow remains.
    open->trigger();  // brought forward, not opened twice
    ASSERT_EQ(w.ClientArea()->subWindowList().size(), 1);
    auto* log = qobject_cast<TLogWindow*>(w.ClientArea()->subWindowList()[0]->widget());
    ASSERT_NE(log, nullptr);
    LogLine("ERR: a device did not answer");
    EXPECT_TRUE(log->toPlainText().endsWith("12:00:00 ERR: a device did not answer")) << log->toPlainText().toStdString();
    // The log window is closed before w goes, and the LogLine after the block checks that logging
    // still works with no window left to write to.
    w.ClientArea()->closeAllSubWindows();
  }
  LogLine("after the window closed");  // nobody to tell
  CloseSystemLog();
}

// A child window that answers the forwarded notifications as told.
struct TAnsweringChild : QWidget, IChildNotify {
  int Answer = 0;
  std::vector<int>* Asked;
  TAnsweringChild(int answer, std::vector<int>* asked) : Answer(answer), Asked(asked) {}
  int Notify(int code, const void*) override {
    Asked->push_back(Answer);
    return Answer;
  }
};

// Children are asked in order and asking stops at the first nonzero answer; an answer of 1 is
// returned, one above 1 gives 0, and code 7303 reaches no child. The plain QWidget added last is
// never asked.
TEST_F(MainFormTest, ForwardedNotificationsGoToTheChildrenUntilOneAnswers) {
  struct {
    const char* Name;
    int Code;
    std::vector<int> Answers;  // of the children, in order
    int Result;
    std::vector<int> Asked;
  } rows[] = {
      {"the first that answers 1", 7305, {0, 1, 1}, 1, {0, 1}},
      {"an answer above 1 is handled by default", 6003, {0, 2, 1}, 0, {0, 2}},
      {"nobody answers", 7311, {0, 0}, 0, {0, 0}},
      {"other codes are not forwarded", 7303, {1}, 0, {}},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.Name);
    TMainForm w;
    std::vector<int> asked;
    for (int a : r.Answers) w.ClientArea()->addSubWindow(new TAnsweringChild(a, &asked))->show();
    w.ClientArea()->addSubWindow(new QWidget)->show();  // a window that knows nothing of it
    EXPECT_EQ(w.Notify(r.Code, nullptr), r.Result);
    EXPECT_EQ(asked, r.Asked);
  }
}

TEST_F(MainFormTest, FilesOpenThroughTheOpenerOfTheirKind) {
  TMainForm w;
  std::vector<std::string> opened;
  // ".VXS" registered in capitals opens "/d/run.vxs", so the extension lookup ignores case here;
  // ".VXF" has no opener, so OpenDocument returns false and the status bar names the file.
  w.Openers().Register(".VXS", [&](const std::string& name, TOpenMode) {
    opened.push_back(name);
    return TOpenResult::Opened;
  });
  EXPECT_TRUE(w.OpenDocument("/d/run.vxs"));
  EXPECT_FALSE(w.OpenDocument("/d/run.VXF"));  // no chromatogram window yet
  EXPECT_EQ(opened, std::vector<std::string>{"/d/run.vxs"});
  EXPECT_TRUE(w.statusBar()->currentMessage().contains("/d/run.VXF"));
}

// A box opened inside one tick (an acquisition that lost its data, say) holds no later tick: the
// device work and the other periodic work go on while the operator has not answered.
struct TBoxInATick {
  int Boxes = 0, Others = 0;
  int OthersWhileBoxed = 0;  // runs of the other work before the box was answered
  void OpenBox(TTimerProc&) {
    // Only the first entry opens the nested loop; ticks that come while it waits return at once
    // instead of opening another.
    if (Boxes++ > 0) return;  // its own re-entry flag, as every periodic handler has
    QEventLoop box;  // as a message box waits
    QTimer poll, bound;
    // The nested loop quits once Count has run three times, or after the 10 s bound so a stalled
    // timer cannot hang the test.
    QObject::connect(&poll, &QTimer::timeout, &box, [&] {
      if (Others >= 3) box.quit();
    });
    QObject::connect(&bound, &QTimer::timeout, &box, &QEventLoop::quit);
    poll.start(5);
    bound.start(10000);
    box.exec();
    OthersWhileBoxed = Others;
  }
  void Count(TTimerProc&) { ++Others; }
};

TEST_F(MainFormTest, ABoxInsideATickHoldsNoLaterTick) {
  // Ticks follow the steady clock in milliseconds with bit 40 set, so the periodic work sees real
  // time pass between main timer ticks.
  Services().Ticks = [] {
    return int64_t(1) << 40 |
           std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
               .count();
  };
  TBoxInATick work;
  // Both handlers sit on the shared Timers() list, which outlives w; they are removed after the
  // window is gone.
  Timers().AddTimer(1, TTimerCallback::Of<&TBoxInATick::OpenBox>(&work));
  Timers().AddTimer(1, TTimerCallback::Of<&TBoxInATick::Count>(&work));
  {
    TMainForm w;
    // The outer loop quits once OpenBox has returned having seen Count run, or after 30 s.
    w.MainTimer().setInterval(10);
    QEventLoop loop;
    QTimer poll, bound;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (work.OthersWhileBoxed > 0) loop.quit();
    });
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(5);
    bound.start(30000);
    loop.exec();
  }
  Timers().RemoveTimer(TTimerCallback::Of<&TBoxInATick::OpenBox>(&work));
  Timers().RemoveTimer(TTimerCallback::Of<&TBoxInATick::Count>(&work));
  Timers().DoTimers();
  // At least 3 means Count ran three times while OpenBox was still waiting in its nested loop.
  EXPECT_GE(work.OthersWhileBoxed, 3);
}

}  // namespace
}  // namespace elx

int main(int argc, char** argv) { return elx::test::RunWindowTests(argc, argv); }
