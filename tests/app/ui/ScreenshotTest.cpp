// The program itself, started as a process the way a script or a test rig starts it: a picture
// of the main window after start-up, and a start with a file that cannot be opened, which ends
// with the error in the picture and the log and a failing exit status instead of waiting on a box.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <filesystem>

#include "core/VXFObj.h"
#include "records/Chromatogram.h"
#include "records/Register.h"
#include "tests/TestUtil.h"

namespace elx {
namespace {

namespace fs = std::filesystem;

struct TRun {
  int Status = -1;
  QString Errors;  // standard error
  QString Log;     // every event log file of the run
};

class ScreenshotTest : public ::testing::Test {
 protected:
  // elutrix --appdir DIR --screenshot PNG FILE..., offscreen, on a socket and instance of its own.
  TRun Run(const QStringList& files) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ELUTRIX_INSTANCE", QString::fromStdString((Dir / "instance")));
    env.insert("VXNET_SOCKET", QString::fromStdString((Dir / "vxnet.sock")));
    env.remove("ELUTRIX_APPDIR");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(Dir.Path().string()));
    QStringList args{"--appdir", QString::fromStdString((Dir / "app")), "--screenshot", Shot};
    p.start(ELX_ELUTRIX, args + files);
    TRun r;
    if (!p.waitForFinished(120000)) {
      p.kill();
      p.waitForFinished();
      ADD_FAILURE() << "elutrix did not end";
      return r;
    }
    r.Status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Errors = QString::fromLocal8Bit(p.readAllStandardError());
    QDirIterator logs(QString::fromStdString((Dir / "app/LOG")), {"*.LOG"}, QDir::Files);
    while (logs.hasNext()) {
      QFile f(logs.next());
      if (f.open(QIODevice::ReadOnly)) r.Log += QString::fromLocal8Bit(f.readAll());
    }
    return r;
  }

  test::TTempDir Dir;
  QString Shot = QString::fromStdString((Dir / "shot.png"));
};

TEST_F(ScreenshotTest, AStartWithTheExampleRendersItsWindowAndSucceeds) {
  const std::string example = (Dir / "Example.VXF");
  fs::copy_file(ELX_SOURCE_DIR "/examples/Example.VXF", example);
  const std::vector<uint8_t> before = test::ReadBytes(example);
  const TRun r = Run({QString::fromStdString(example)});
  EXPECT_EQ(r.Status, 0) << r.Errors.toStdString();
  const QImage shot(Shot);
  ASSERT_FALSE(shot.isNull());
  EXPECT_GT(shot.width(), 500);
  EXPECT_EQ(test::ReadBytes(example), before);  // looking at a file never writes it
}

TEST_F(ScreenshotTest, AStartWithAFileThatCannotBeOpenedEndsWithTheErrorNamingTheFile) {
  test::WriteBytes(Dir / "empty.VXF", "");
  test::WriteBytes(Dir / "notes.VXF", "not a chromatogram\n");
  struct {
    const char* Name;
    std::string File;
    std::string Message;
  } rows[] = {
      {"an empty file", (Dir / "empty.VXF"), "The file is empty: " + (Dir / "empty.VXF")},
      {"a file of no records", (Dir / "notes.VXF"), "Not a record file: " + (Dir / "notes.VXF")},
      {"a missing file", (Dir / "gone.VXF"), "File " + (Dir / "gone.VXF") + " not found."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    QFile::remove(Shot);
    const TRun r = Run({QString::fromStdString(row.File)});
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(r.Errors.contains(QString::fromStdString("elutrix: " + row.Message))) << r.Errors.toStdString();
    EXPECT_TRUE(r.Log.contains(QString::fromStdString("ERR: " + row.Message))) << r.Log.toStdString();
    EXPECT_FALSE(QImage(Shot).isNull());  // the picture, with the error in the status line
  }
  EXPECT_EQ(test::ReadBytes(Dir / "empty.VXF").size(), 0u);
}

TEST_F(ScreenshotTest, AStartThatAsksForTheSetUpOfANewAcquisitionIsPicturedAndEnds) {
  // A template starts a new acquisition: its set-up dialog waits for the operator, and the
  // picture shows it over the main window instead of waiting with it.
  {
    RegisterRecordTypes();
    TVXFObj templ;
    templ.Add(VXAID);
    templ.SaveToFile(Dir / "New.VXT");
  }
  const QImage empty = [&] {
    EXPECT_EQ(Run({}).Status, 0);
    return QImage(Shot);
  }();
  QFile::remove(Shot);
  const TRun r = Run({QString::fromStdString(Dir / "New.VXT")});
  EXPECT_EQ(r.Status, 0) << r.Errors.toStdString();
  const QImage shot(Shot);
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), empty.size());
  EXPECT_NE(shot, empty);  // the dialog is in the picture
}

}  // namespace
}  // namespace elx
