// The set-up windows, offscreen: what the operator types and what the options become.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "app/Environment.h"
#include "app/ExeLog.h"
#include "app/Options.h"
#include "app/Settings.h"
#include "app/ui/SetupDialogs.h"
#include "tests/TestUtil.h"
#include "tests/app/ProcessStateGuard.h"

namespace elx {
namespace {

// Each test gets a fresh temporary directory as its app directory and system INI, and options
// reset to defaults before loading, so expectations such as the default data box text
// "%EXEDIR%DATA\" hold in every test.
class SetupDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the environment is defined, since the previews expand %EXEDIR% to this directory:
    // the Methods preview becomes Dir/DATA/Methods/.
    SetAppDir(Dir.Path().string());
    SetSystemIniFileName(Dir / "Elutrix.INI");
    DefineStartupEnvironment();
    Options() = TOptions{};
    LoadOptions();
  }
  // Declared before Dir, so it is built before anything changes and destroyed after the temporary
  // directory.
  test::TProcessStateGuard Guard;
  test::TTempDir Dir;
};

TEST_F(SetupDialogsTest, TheDataBoxMovesEveryPreviewAndOkKeepsWhatWasTyped) {
  TDirectoriesDialog d;
  const QString app = QString::fromStdString(Dir.Path().string());
  EXPECT_EQ(d.Box(TDirectoryBox::Data)->text(), "%EXEDIR%DATA\\");
  EXPECT_EQ(d.PreviewBox(TDirectoryBox::Methods)->text(), app + "/DATA/Methods/");
  EXPECT_GT(d.Variables()->count(), 0);

  const QString runs = app + "/runs";
  d.Box(TDirectoryBox::Data)->setText(runs);
  // setText does not emit textEdited, so the signal is emitted by hand to drive the previews as
  // typing would.
  emit d.Box(TDirectoryBox::Data)->textEdited(runs);
  EXPECT_EQ(d.PreviewBox(TDirectoryBox::Methods)->text(), runs + "Methods/");  // typed without "/" yet
  d.accept();
  EXPECT_EQ(Options().IniDataDir, (runs + "/").toStdString());  // stored with its separator
  EXPECT_EQ(Options().MethodDir, (runs + "/Methods/").toStdString());
}

TEST_F(SetupDialogsTest, CancelLeavesTheDirectoriesAsTheyWere) {
  const std::string dataDir = Options().DataDir;
  TDirectoriesDialog d;
  // Emitted without setText: the environment follows the signal alone, and reject must undo it.
  emit d.Box(TDirectoryBox::Data)->textEdited("/elsewhere/");
  EXPECT_EQ(GetEnvVar("DataDir").value_or(""), "/elsewhere/");  // followed at once
  d.reject();
  EXPECT_EQ(GetEnvVar("DataDir").value_or(""), dataDir);
  EXPECT_EQ(Options().IniDataDir, "%EXEDIR%DATA\\");
}

TEST_F(SetupDialogsTest, TheLogSetupSetsThePeriodAndTheDebugOption) {
  test::TRecordingServices services;
  // A fixed time and tick counter for the system log opened next.
  Services().Now = [] { return 46367.5; };
  Services().Ticks = [] { return int64_t(1) << 40; };
  OpenSystemLog();
  {
    TLogSetupDialog d;
    EXPECT_EQ(d.Period()->currentText(), "Day");  // the system log's own period
    EXPECT_FALSE(d.DebugLog()->isChecked());
    // Index 2 is the period that becomes ftkMonth below.
    d.Period()->setCurrentIndex(2);
    d.DebugLog()->setChecked(true);
    d.accept();
  }
  EXPECT_EQ(SystemLog()->FileNameTimeKind(), TFileNameTimeKind::ftkMonth);
  EXPECT_TRUE(Options().DebugLogging);
  EXPECT_TRUE(Services().Settings.DebugLogging);  // the record framework follows
  // The system log is process-wide, so it is closed before the recording services go.
  CloseSystemLog();
}

}  // namespace
}  // namespace elx
