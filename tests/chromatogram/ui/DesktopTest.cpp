// The main window with chromatogram windows in it, offscreen, as the operator uses them: leaving
// the program asks every document with changes, Save and Save As from the menu, the tool bar and
// the keys, the tool buttons, and files that cannot be opened.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <filesystem>

#include "app/Options.h"
#include "app/ui/MainForm.h"
#include "chromatogram/Spectrum.h"
#include "chromatogram/ui/ChromWindows.h"
#include "chromatogram/ui/SpecForm.h"
#include "tests/chromatogram/ChromFixture.h"

namespace elx {
namespace {

namespace fs = std::filesystem;
using test::TDocBuilder;

// A 10-minute line with one peak at 5 minutes, its peak found and stored.
std::string MakeRun(const std::string& path) {
  TDocBuilder b;
  std::vector<TChromPoint> pts;
  for (int i = 0; i <= 600; ++i) pts.push_back({float(i), float(0.1 + std::exp(-0.5 * std::pow((i - 300) / 12.0, 2)))});
  b.AddLine("A", pts);
  Set(b.Method(), TVXMObj::DefDataName, std::string("A"));
  b.AddMethodPeak("Glycine", 300, 20, "A");
  b.Save(path);
  TAcqData doc(path, TDataFile::dmOpen);
  TSpectrum s(&doc);
  s.AutodetectPeaks();
  doc.FileObj().SaveToFile(path);
  return path;
}

size_t PeakCount(const std::string& path) {
  TAcqData doc(path, TDataFile::dmOpen);
  return test::PeaksOf(doc).size();
}

class DesktopTest : public test::TChromFixture {
 protected:
  void SetUp() override {
    TChromFixture::SetUp();
    Options() = TOptions{};
    Options().TemplateDir = Path("templates/");  // New makes its default templates there
    A = MakeRun(Path("a.VXF"));
    B = MakeRun(Path("b.VXF"));
    Main = std::make_unique<TMainForm>();
    RegisterChromatogramWindows(*Main);
    Main->resize(1000, 700);
    Main->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    Main.reset();
    QApplication::processEvents();
    Options() = TOptions{};
    TChromFixture::TearDown();
  }

  TSpectrumForm* Open(const std::string& file) {
    if (!Main->OpenDocument(QString::fromStdString(file))) return nullptr;
    QApplication::processEvents();
    QMdiSubWindow* sub = Main->ClientArea()->activeSubWindow();
    return sub ? qobject_cast<TSpectrumForm*>(sub->widget()) : nullptr;
  }
  // A change the operator made: the last peak deleted.
  static void Change(TSpectrumForm& f) {
    TVXObj& peaks = f.ActiveDocument()->Peaks();
    peaks.DeleteChild(peaks.Count() - 1);
    ASSERT_TRUE(f.DocumentModified());
  }
  QAction* MenuItem(const QString& caption) const {
    for (QAction* a : Main->menuBar()->findChildren<QAction*>())
      if (a->text() == caption) return a;
    return nullptr;
  }
  QAction* ToolButton(const QString& hint) const {
    for (QAction* a : Main->ToolBar()->actions())
      if (a->text() == hint) return a;
    return nullptr;
  }
  int Children() const { return int(Main->ClientArea()->subWindowList().size()); }
  // The next save dialog that comes up takes `name` (empty: cancelled).
  void AnswerSaveDialog(const std::string& name) {
    auto* poll = new QTimer(Main.get());
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name] {
      QFileDialog* dialog = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
      if (!dialog) return;
      poll->stop();
      poll->deleteLater();
      // Answered outside the timer, so that a box the dialog may show has a working loop.
      QMetaObject::invokeMethod(dialog, [dialog, name] {
        if (name.empty()) return dialog->reject();
        // Typed into the name box, as the operator does.
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromStdString(name));
        static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept checks the name
      }, Qt::QueuedConnection);
    });
    poll->start(10);
  }
  // The keys of a menu item, pressed on the main window.
  void PressKeys(const QString& item) {
    Main->activateWindow();
    QApplication::setActiveWindow(Main.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
    const QKeySequence keys = MenuItem(item)->shortcut();
    ASSERT_FALSE(keys.isEmpty()) << item.toStdString();
    QTest::keySequence(Main.get(), keys);
  }

  std::string A, B;
  std::unique_ptr<TMainForm> Main;
};

TEST_F(DesktopTest, ExitAsksEveryChangedDocumentAndCancelKeepsTheProgramRunning) {
  struct {
    const char* Name;
    int Answer;
    bool Ends;
  } rows[] = {
      {"Yes saves", prYes, true},
      {"No leaves the file as it was", prNo, true},
      {"Cancel keeps the program running", prCancel, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    MakeRun(A);
    const std::vector<uint8_t> a = test::ReadBytes(A), b = test::ReadBytes(B);
    TSpectrumForm* changed = Open(A);
    ASSERT_NE(changed, nullptr);
    Change(*changed);
    ASSERT_NE(Open(B), nullptr);  // no changes: nothing to ask
    Expect(TPromptKind::Confirmation, "File modified, save changes? " + A, row.Answer);
    MenuItem("E&xit")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(Main->isVisible(), !row.Ends);
    EXPECT_EQ(Children(), row.Ends ? 0 : 2);
    // Leaving writes nothing more than what was agreed.
    Main.reset();
    QApplication::processEvents();
    EXPECT_EQ(test::ReadBytes(A) != a, row.Answer == prYes);
    EXPECT_EQ(PeakCount(A), row.Answer == prYes ? 0u : 1u);
    EXPECT_EQ(test::ReadBytes(B), b);
    Main = std::make_unique<TMainForm>();
    RegisterChromatogramWindows(*Main);
    Main->show();
  }
}

TEST_F(DesktopTest, ACancelAfterAnAnswerStopsTheExitThere) {
  const std::vector<uint8_t> a = test::ReadBytes(A), b = test::ReadBytes(B);
  Change(*Open(A));
  Change(*Open(B));
  Expect(TPromptKind::Confirmation, "File modified, save changes? " + A, prNo);
  Expect(TPromptKind::Confirmation, "File modified, save changes? " + B, prCancel);
  Main->close();
  QApplication::processEvents();
  EXPECT_TRUE(Main->isVisible());
  ASSERT_EQ(Children(), 1);  // the one answered stays closed, the cancelled one open
  auto* left = qobject_cast<TSpectrumForm*>(Main->ClientArea()->subWindowList()[0]->widget());
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->DocumentFileName(), B);
  EXPECT_TRUE(left->DocumentModified());
  EXPECT_EQ(test::ReadBytes(A), a);
  EXPECT_EQ(test::ReadBytes(B), b);
}

TEST_F(DesktopTest, TheEndOfTheSessionAsksAsExitDoesAndWithoutAskingSavesNothing) {
  const std::vector<uint8_t> a = test::ReadBytes(A);
  Change(*Open(A));
  Expect(TPromptKind::Confirmation, "File modified, save changes? " + A, prCancel);
  EXPECT_FALSE(Main->CommitData(true));  // the session's end is cancelled
  EXPECT_EQ(Children(), 1);
  // No questions allowed: nothing is asked and nothing written, the log names the document.
  EXPECT_TRUE(Main->CommitData(false));
  EXPECT_TRUE(Logged("the changes of " + A + " are not saved"));
  Main.reset();
  QApplication::processEvents();
  EXPECT_EQ(test::ReadBytes(A), a);
}

TEST_F(DesktopTest, SaveFromTheMenuTheToolBarAndTheKeys) {
  const std::function<void()> ways[] = {
      [this] { MenuItem("&Save")->trigger(); },
      [this] { ToolButton("Save Chromatogram")->trigger(); },
      [this] {
        EXPECT_EQ(MenuItem("&Save")->shortcut(), QKeySequence(QKeySequence::Save));
        PressKeys("&Save");
      },
  };
  const char* names[] = {"menu", "tool bar", "keys"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    MakeRun(A);
    TSpectrumForm* f = Open(A);
    ASSERT_NE(f, nullptr);
    Change(*f);
    ways[i]();
    QApplication::processEvents();
    EXPECT_FALSE(f->DocumentModified());
    EXPECT_EQ(PeakCount(A), 0u);
    Main->ClientArea()->closeAllSubWindows();  // nothing left to ask
    QApplication::processEvents();
  }
}

TEST_F(DesktopTest, SaveAsFromTheMenuAndTheKeysTakesTheChosenName) {
  const std::vector<uint8_t> a = test::ReadBytes(A);
  TSpectrumForm* f = Open(A);
  ASSERT_NE(f, nullptr);
  Change(*f);
  // Cancelled: nothing written, nothing changed.
  AnswerSaveDialog("");
  MenuItem("Save &As...")->trigger();
  EXPECT_TRUE(f->DocumentModified());
  EXPECT_EQ(f->DocumentFileName(), A);
  const std::string c = Path("c.VXF"), d = Path("d.VXF");
  AnswerSaveDialog(c);
  MenuItem("Save &As...")->trigger();
  EXPECT_EQ(f->DocumentFileName(), c);
  EXPECT_FALSE(f->DocumentModified());
  EXPECT_TRUE(f->windowTitle().contains("c.VXF"));
  EXPECT_EQ(PeakCount(c), 0u);
  EXPECT_EQ(Main->FileMenuHandler().RecentFiles().front(), c);
  // A name typed without its extension gets the document's kind.
  AnswerSaveDialog(Path("d"));
  PressKeys("Save &As...");
  QApplication::processEvents();
  EXPECT_EQ(f->DocumentFileName(), d);
  EXPECT_TRUE(fs::exists(d));
  EXPECT_EQ(test::ReadBytes(A), a);  // the file it came from is untouched
}

TEST_F(DesktopTest, AnImportedFileIsSavedUnderANameChosenFirst) {
  const std::string csv = Path("run.csv");
  test::WriteBytes(csv, "Time (min),Signal\n0.5,1.25\n1.0,2.5\n1.5,0.5\n");
  test::WriteBytes(Path("run.VXF"), "another analysis of that name");  // never written over unasked
  TSpectrumForm* f = Open(csv);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->DocumentNeedsName());
  AnswerSaveDialog(Path("imported.VXF"));
  MenuItem("&Save")->trigger();
  EXPECT_EQ(f->DocumentFileName(), Path("imported.VXF"));
  EXPECT_FALSE(f->DocumentNeedsName());
  TAcqData saved(Path("imported.VXF"), TDataFile::dmOpen);
  EXPECT_EQ(saved.LinePoints(0).size(), 3u);
  const std::vector<uint8_t> other = test::ReadBytes(Path("run.VXF"));
  EXPECT_EQ(std::string(other.begin(), other.end()), "another analysis of that name");
}

TEST_F(DesktopTest, EveryToolButtonShownWorks) {
  QStringList shown;
  for (QAction* a : Main->ToolBar()->actions())
    if (!a->isSeparator() && a->isVisible()) shown << a->text();
  // "Setup" waits for the device options window of a later version: not shown.
  EXPECT_EQ(shown, (QStringList{"New Chromatogram", "Open Chromatogram", "Save Chromatogram", "Cut", "Copy", "Paste",
                                "Chromatogram related commands"}));
  EXPECT_TRUE(ToolButton("New Chromatogram")->isEnabled());
  EXPECT_TRUE(ToolButton("Open Chromatogram")->isEnabled());
  EXPECT_FALSE(ToolButton("Save Chromatogram")->isEnabled());  // no document window
  EXPECT_FALSE(ToolButton("Chromatogram related commands")->isEnabled());
  // New and Open bring up what the menu does: the New Items dialog, the open dialog.
  for (const char* hint : {"New Chromatogram", "Open Chromatogram"}) {
    SCOPED_TRACE(hint);
    QString title;
    QTimer::singleShot(0, [&title] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        title = d->windowTitle();
        d->reject();
      }
    });
    ToolButton(hint)->trigger();
    EXPECT_FALSE(title.isEmpty());
  }
  TSpectrumForm* f = Open(A);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(ToolButton("Save Chromatogram")->isEnabled());
  ASSERT_TRUE(ToolButton("Chromatogram related commands")->isEnabled());
  ToolButton("Chromatogram related commands")->trigger();
  QApplication::processEvents();
  auto* popup = f->findChild<QMenu*>("PopupMenu");
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->isVisible());
  popup->close();
}

TEST_F(DesktopTest, AFileThatCannotBeOpenedIsNamedAndOpensNoWindow) {
  test::WriteBytes(Path("empty.VXF"), "");
  test::WriteBytes(Path("text.VXF"), "Time;Signal\n0;0.1\n");
  test::WriteBytes(Path("empty.VXC"), "");
  fs::create_directories(Path("folder.VXF"));
  struct {
    const char* Name;
    std::string File;
    std::string Message;
  } rows[] = {
      {"an empty file", Path("empty.VXF"), "The file is empty: " + Path("empty.VXF")},
      {"a file of no records", Path("text.VXF"), "Not a record file: " + Path("text.VXF")},
      {"a folder", Path("folder.VXF"), "Not a file but a folder: " + Path("folder.VXF")},
      {"a missing file", Path("gone.VXF"), Path("gone.VXF")},
      {"an empty calibration", Path("empty.VXC"), "The file is empty: " + Path("empty.VXC")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    Expect(TPromptKind::Error, row.Message);
    EXPECT_FALSE(Main->OpenDocument(QString::fromStdString(row.File)));
    EXPECT_EQ(Children(), 0);
    EXPECT_TRUE(Script.empty());
  }
}

}  // namespace
}  // namespace elx
