// The script windows in the main window: "&Scripts" opens one script window, and the items of
// the application menu file run their commands through it or through a host of their own.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "app/ui/MainForm.h"
#include "auto/VXScript.h"
#include "net/Channels.h"
#include "net/Modules.h"
#include "records/Register.h"
#include "auto/ui/PaintForm.h"
#include "auto/ui/ScriptForm.h"
#include "tests/auto/ui/ScriptUiFixture.h"

namespace elx {
namespace {

QAction* Item(TMainForm& main, const QString& menu, const QString& caption) {
  for (QAction* m : main.menuBar()->actions()) {
    if (m->text() != menu || !m->menu()) continue;
    for (QAction* a : m->menu()->actions())
      if (a->text() == caption) return a;
  }
  return nullptr;
}

class ScriptWindowsTest : public test::TScriptUiFixture {
 protected:
  // The application menu file is read from the current directory.
  void SetUp() override { QDir::setCurrent(QString::fromStdString(Dir.Path().string())); }
  void TearDown() override {
    QDir::setCurrent(Saved);
    TScriptUiFixture::TearDown();
  }
  bool Logged(const std::string& line) const { return std::find(LogLines.begin(), LogLines.end(), line) != LogLines.end(); }

  QString Saved = QDir::currentPath();
};

TEST(ScriptsDirTest, TheDataDirectorysScriptsFolder) {
  EXPECT_EQ(ScriptsDirOf("/data/"), "/data/Scripts/");
  EXPECT_EQ(ScriptsDirOf("/data"), "/data/Scripts/");
  EXPECT_EQ(ScriptsDirOf("/data\\"), "/data/Scripts/");
  EXPECT_EQ(ScriptsDirOf(""), "Scripts/");
}

TEST_F(ScriptWindowsTest, ApplicationCommandsRunByAHostOfTheirOwnOrInTheScriptWindow) {
  test::WriteBytes(Dir / "Menu_Application.ini", "greet world=Say hello\r\nGreet=Say nothing\r\n");
  Script("Greet.IFS", "begin\n  Writeln('hello ' + ParamStr(1));\nend.");
  TMainForm main;
  main.resize(900, 640);
  main.show();
  TScriptWindows& windows = InstallScriptWindows(
      main, [this] { return ScriptsDir; }, [] { return nullptr; });

  // No script window: a host of its own; its messages go to the application log.
  QAction* hello = Item(main, "&Application", "Say hello");
  ASSERT_TRUE(hello);
  EXPECT_TRUE(hello->isEnabled());
  hello->trigger();
  EXPECT_TRUE(Logged("VXScript.hello world"));
  EXPECT_TRUE(Logged("VXScript.Script finished, no errors."));
  EXPECT_FALSE(windows.ScriptWindow());
  EXPECT_TRUE(main.ClientArea()->subWindowList().isEmpty());

  // "&Scripts" opens the one script window; a second time brings it forward.
  QAction* scripts = Item(main, "&Setup", "&Scripts");
  ASSERT_TRUE(scripts);
  scripts->trigger();
  scripts->trigger();
  ASSERT_EQ(main.ClientArea()->subWindowList().size(), 1);
  TScriptForm* form = windows.ScriptWindow();
  ASSERT_TRUE(form);
  EXPECT_EQ(main.ClientArea()->activeSubWindow()->widget(), form);
  EXPECT_EQ(form->Host().ContextChannel(), nullptr);
  EXPECT_EQ(form->Host().ScriptsDir(), ScriptsDir);

  // With the window open the command goes through its command box.
  LogLines.clear();
  hello->trigger();
  EXPECT_EQ(form->CommandBox()->currentText(), "greet world");
  EXPECT_TRUE(Lines(form->Log()).contains("hello world")) << form->Log()->toPlainText().toStdString();
  EXPECT_EQ(form->CommandBox()->findText("greet world"), 0);
  EXPECT_TRUE(form->Editor()->toPlainText().contains("hello"));
  Keep(main.grab().toImage(), "main-window-with-script-window.png");
  Item(main, "&Application", "Say nothing")->trigger();
  EXPECT_TRUE(Lines(form->Log()).contains("hello ")) << form->Log()->toPlainText().toStdString();
  EXPECT_EQ(form->CommandBox()->count(), 2);

  // Closed, the commands run by a host of their own again.
  form->Editor()->document()->setModified(false);
  main.ClientArea()->closeAllSubWindows();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(windows.ScriptWindow());
  LogLines.clear();
  hello->trigger();
  EXPECT_TRUE(Logged("VXScript.hello world"));
}

TEST_F(ScriptWindowsTest, ClosingTheMainWindowAsksTheScriptWindowAndStopsScripts) {
  test::WriteBytes(Dir / "Menu_Application.ini", "loop=Loop forever\r\n");
  Script("Loop.IFS", "begin\n  while True do ;\nend.");
  TMainForm main;
  main.show();
  TScriptWindows& windows = InstallScriptWindows(
      main, [this] { return ScriptsDir; }, [] { return nullptr; });

  // A command's script that loops ends when the main window is closed.
  bool rescued = false;
  QTimer::singleShot(30, &main, [&] { main.close(); });
  QTimer::singleShot(20000, &main, [&] {
    rescued = true;
    windows.StopScripts();
  });
  Item(main, "&Application", "Loop forever")->trigger();
  EXPECT_FALSE(rescued);
  main.show();

  // A changed script: the save question comes first, Cancel keeps both windows open.
  Item(main, "&Setup", "&Scripts")->trigger();
  ASSERT_TRUE(windows.ScriptWindow());
  windows.ScriptWindow()->Editor()->insertPlainText("{ changed }");
  Prompt.Expect(TPromptKind::Confirmation, "File is not saved, save now?", TPromptButtons::YesNoCancel, prCancel);
  EXPECT_FALSE(main.close());
  EXPECT_TRUE(windows.ScriptWindow());
  Prompt.Expect(TPromptKind::Confirmation, "File is not saved, save now?", TPromptButtons::YesNoCancel, prNo);
  main.close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(windows.ScriptWindow());
}

TEST_F(ScriptWindowsTest, TheScriptWindowAddressesTheFirstChannel) {
  RegisterRecordTypes();
  TModulesSettings settings;
  settings.ShouldAutoScanForModules = false;
  TModules modules(Dir.Path().string(), settings);
  TChannels channels(modules, nullptr);
  if (channels.Count() == 0) channels.AddChannel("First");
  channels.AddChannel("Second");
  TScriptWindowsSetup setup = WindowsSetup();
  setup.ActiveChannel = [&channels] { return ScriptsActiveChannel(&channels); };
  TScriptWindows windows(setup);
  QPointer<TScriptForm> form = &windows.ShowScriptWindow();
  EXPECT_EQ(form->Host().ContextChannel(), &channels.GetChannel(0));
  EXPECT_EQ(windows.NewHost()->ContextChannel(), &channels.GetChannel(0));
  EXPECT_EQ(ScriptsActiveChannel(nullptr), nullptr);
  form->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(form);
}

TEST_F(ScriptWindowsTest, HostsOfTheWindowsDrawWithGraph) {
  TScriptWindows windows(WindowsSetup());
  std::unique_ptr<TVXScript> host = windows.NewHost();
  Script("Box.IFS", "uses GRAPH;\nbegin\n  ShowPaintWindow(40, 30);\n  Clear(0);\n  FilledRectangle(0, 0, 10, 10, 255);\nend.");
  EXPECT_TRUE(host->RunCommand("box"));
  // The same paint window for every host, made once.
  TPaintForm* paint = &windows.PaintWindow();
  EXPECT_EQ(paint->size(), QSize(40, 30));
  EXPECT_EQ(paint->Picture().pixelColor(5, 5), QColor(Qt::red));
  EXPECT_EQ(paint->Picture().pixelColor(20, 20), QColor(Qt::black));
  EXPECT_TRUE(windows.NewHost()->RunCommand("box"));
  EXPECT_EQ(&windows.PaintWindow(), paint);
  // A picture left on the screen does not keep the program from ending with its main window.
  EXPECT_FALSE(paint->testAttribute(Qt::WA_QuitOnClose));
}

}  // namespace
}  // namespace elx
