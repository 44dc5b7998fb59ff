// A chromatogram window with its own acquisition: the run panel while waiting for the start
// mark, the caption with the state, the curve growing as data comes without a full repaint, the
// popup's run commands, the port question and closing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cmath>

#include "app/Options.h"
#include "app/ui/ChildNotify.h"
#include "app/ui/MainForm.h"
#include "chromatogram/ui/ChromWindows.h"
#include "chromatogram/ui/RunPanel.h"
#include "chromatogram/ui/SpecForm.h"
#include "tests/chromatogram/acq/AcqNetRig.h"

namespace elx {
namespace {

// Fixture that opens a spectrum window bound to an acquisition on the passive default channel. It
// resets the global options on both setup and teardown, so a test that changes them cannot affect
// the next one.
class AcqWindowTest : public test::AcqRig {
 protected:
  std::unique_ptr<TSpectrumForm> Form;

  void SetUp() override {
    AcqRig::SetUp();
    Options() = TOptions{};
  }
  void TearDown() override {
    // The form goes first because its acquisition was set up from the rig's channels, which must
    // still exist while the form is torn down.
    Form.reset();
    AcqRig::TearDown();
    Options() = TOptions{};
  }
  TSpectrumForm& OpenWindow() {
    Doc = NewDocument(kPassiveDefaultChannel);
    auto acq = std::make_unique<TAcqInfo>(*Doc, Setup(DocumentChannel(*Doc, *Channels)));
    Form = std::make_unique<TSpectrumForm>();
    // The document and the acquisition move into the form, which leaves the fixture's Doc empty;
    // from here on, Document() reaches the document through the form.
    Form->BindAcquisition(std::move(Doc), std::move(acq));
    Form->resize(800, 500);
    Form->show();
    // Lets show and resize take effect before the tests read the panel geometry or the picture.
    QApplication::processEvents();
    return *Form;
  }
  // Goes through the form because OpenWindow handed Doc over to it.
  TAcqData& Document() { return *Form->ActiveDocument(); }
  // The signal of the test detector at t seconds.
  static float Signal(double t) { return float(0.6 + 0.5 * std::sin(t / 8)); }
  // `frames` frames of the signal, then the window's timer.
  void Feed(int frames) {
    // Sent counts every value sent so far, so value n is stamped at t = 0.04·n s. With the 32
    // values per frame that the log check expects, 94 frames reach 94·32·0.04 = 120.3 s, which is
    // the "two minutes" fed in the first test.
    for (int f = 0; f < frames; ++f) {
      std::vector<float> v;
      for (int i = 0; i < kAcqPacketValues; ++i) v.push_back(Signal(0.04 * double(Sent + i + 1)));
      Sent += kAcqPacketValues;
      // Address 1 is the source that the log reports as "Data from 1".
      Port->Receive(test::Frame(1, 79, v));
    }
    // The clock moves 1000 ms once per call, however many frames were sent, so a single Tick takes
    // in every frame queued by this call.
    Clock += 1000;
    Form->Tick();
  }
  int Sent = 0;
};

// Looks for the exact colour anywhere in the 5×5 square around the point. The two-pixel slack
// allows for rounding between data coordinates and the drawn polyline.
bool LineNear(const QImage& img, QPoint at, QColor color) {
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      if (img.rect().contains(at + QPoint(dx, dy)) && img.pixelColor(at + QPoint(dx, dy)) == color) return true;
  return false;
}

TEST_F(AcqWindowTest, RunPanelWaitsForTheMarkAndTheCurveGrowsAsDataComes) {
  TSpectrumForm& f = OpenWindow();
  // A new acquisition opens on 0 to 20 minutes.
  EXPECT_EQ(f.View().MaxX, 20);
  f.ToggleLog();  // the acquisition's diagnostics
  f.Acquisition()->RunStop();
  ASSERT_EQ(f.Acquisition()->State(), TAcqState::Armed);
  ASSERT_TRUE(f.RunPanel()->isVisible());
  EXPECT_TRUE(f.windowTitle().startsWith("Waiting for mark ")) << f.windowTitle().toStdString();
  // At the picture's bottom right.
  const QRect panel = f.RunPanel()->geometry();
  EXPECT_EQ(panel.right(), f.RunPanel()->parentWidget()->width() - 1);
  EXPECT_EQ(panel.bottom(), f.RunPanel()->parentWidget()->height() - 1);

  // The run button starts the armed acquisition at once, without waiting for the mark.
  f.RunPanel()->RunButton()->click();
  EXPECT_EQ(f.Acquisition()->State(), TAcqState::Running);
  EXPECT_FALSE(f.RunPanel()->isVisible());
  EXPECT_TRUE(f.windowTitle().startsWith("Running ")) << f.windowTitle().toStdString();

  // The picture is copied before the data arrives; when it differs afterwards, the points were
  // drawn onto the existing picture.
  const QImage before = f.Picture();
  Feed(94);  // two minutes
  // Drawn onto the picture as it came: the picture is not rendered again.
  const QImage grown = f.Picture();
  if (const QString dir = qEnvironmentVariable("ELX_SCREENSHOTS"); !dir.isEmpty()) grown.save(dir + "/chromatogram-acquisition.png");
  EXPECT_NE(grown, before);
  const TRgb rgb = ColorFromRef(Get(*Document().LineRc(0).Line, TVXADObj::Color));
  const QColor lineColor(rgb.R, rgb.G, rgb.B);
  // All four times lie inside the 120 s that was fed. ToScreen returns false for a point it cannot
  // place in the view.
  for (double t : {10.0, 40.0, 75.0, 110.0}) {
    QPoint at;
    ASSERT_TRUE(f.ToScreen(t, Signal(t), at)) << t;
    EXPECT_TRUE(LineNear(grown, at, lineColor)) << "no curve at t=" << t;
  }
  // A full repaint draws the same curve.
  f.RequestRepaint(true);
  const QImage full = f.Picture();
  for (double t : {10.0, 75.0}) {
    QPoint at;
    f.ToScreen(t, Signal(t), at);
    EXPECT_TRUE(LineNear(full, at, lineColor)) << t;
  }

  const QString log = f.LogMemo()->toPlainText();
  EXPECT_TRUE(log.contains("State: Waiting for mark")) << log.toStdString();
  EXPECT_TRUE(log.contains("State: Running")) << log.toStdString();
  EXPECT_TRUE(log.contains("Data from 1: 32 values to line 0")) << log.toStdString();

  // The popup offers stopping and suspending the own acquisition.
  QMenu* popup = f.PreparePopup(nullptr);
  QAction* runStop = popup->findChild<QAction*>("RunStopItem");
  QAction* suspend = popup->findChild<QAction*>("SuspendItem");
  ASSERT_TRUE(runStop && suspend);
  EXPECT_TRUE(runStop->isVisible());
  EXPECT_EQ(runStop->text(), "&Stop");
  EXPECT_TRUE(suspend->isVisible());
  EXPECT_EQ(suspend->text(), "S&uspend");

  // The port is busy while the acquisition runs.
  const std::string port = Passive().PortName(), other = "ttyS7";
  // Notify answers 1 only for the port the running acquisition uses, and 0 for any other port or
  // once the run has stopped.
  EXPECT_EQ(f.Notify(kAcquisitionRunning, &port), 1);
  EXPECT_EQ(f.Notify(kAcquisitionRunning, &other), 0);

  // The stop asks for confirmation first, and the fixture's prompt answer lets it go through.
  runStop->trigger();
  EXPECT_EQ(Prompts.back(), "Really stop the aquisition?");
  EXPECT_EQ(f.Acquisition()->State(), TAcqState::Stopped);
  EXPECT_TRUE(f.windowTitle().startsWith("Stopped ")) << f.windowTitle().toStdString();
  EXPECT_EQ(f.Notify(kAcquisitionRunning, &port), 0);
  f.PreparePopup(nullptr);
  EXPECT_EQ(runStop->text(), "&Run");
  EXPECT_FALSE(suspend->isVisible());
}

TEST_F(AcqWindowTest, ClosingARunningAcquisitionAsksFirst) {
  TSpectrumForm& f = OpenWindow();
  f.Acquisition()->RunStop();
  f.RunPanel()->RunButton()->click();
  // With a No answer, close is refused and the run goes on; with Yes, the window closes and the
  // acquisition stops.
  Answer = prNo;
  EXPECT_FALSE(f.close());
  EXPECT_EQ(Prompts.back(), "Abort acquisition?");
  EXPECT_EQ(f.Acquisition()->State(), TAcqState::Running);
  Answer = prYes;
  EXPECT_TRUE(f.close());
  EXPECT_EQ(f.Acquisition()->State(), TAcqState::Stopped);
}

// A new acquisition opened from a template, as the file menu does, on the simulated network.
class NetworkWindowTest : public test::NetworkRun {
 protected:
  std::unique_ptr<TSpectrumForm> Form;
  TAcqEnvironment Env;
  int SetupShown = 0;
  bool SetupAnswer = true;

  void SetUp() override {
    NetworkRun::SetUp();
    Options() = TOptions{};
    // Setup counts how often the setup dialog would be shown and returns SetupAnswer, so a test
    // can cancel it.
    Env.Channels = [this] { return Channels.get(); };
    Env.Setup = [this](TAcqData&) {
      ++SetupShown;
      return SetupAnswer;
    };
  }
  void TearDown() override {
    Form.reset();
    NetworkRun::TearDown();
    Options() = TOptions{};
  }
  // The window's Tick drives the acquisition here, so data reaches the window's picture the same
  // way it does in the program.
  void TickAcquisition() override { Form->Tick(); }
};

TEST_F(NetworkWindowTest, TemplateOpensArmedAndTheInjectionStartsTheCurve) {
  // Form takes ownership of the returned pointer. Creating the form from a new template must run
  // the setup exactly once.
  Form.reset(CreateSpecForm(nullptr, NewTemplate(kVexnetDefaultChannel), TDataFile::dmNew, Env));
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(SetupShown, 1);
  TSpectrumForm& f = *Form;
  f.resize(800, 500);
  f.show();
  QApplication::processEvents();
  ASSERT_NE(f.Acquisition(), nullptr);
  EXPECT_EQ(f.Acquisition()->State(), TAcqState::Armed);
  EXPECT_TRUE(f.RunPanel()->isVisible());
  f.Picture();

  Net->Network().Device(5)->Inject();
  // At the 0.1 s and 0.04 s point periods of the two detectors, this gives each line well over the
  // 200 points asserted below.
  Run(30);
  EXPECT_EQ(f.Acquisition()->State(), TAcqState::Running);
  EXPECT_FALSE(f.RunPanel()->isVisible());
  TAcqData& d = *f.ActiveDocument();
  ASSERT_EQ(d.LineCount(), 2);
  const QImage img = f.Picture();
  if (const QString dir = qEnvironmentVariable("ELX_SCREENSHOTS"); !dir.isEmpty()) img.save(dir + "/chromatogram-network-run.png");
  for (int line = 0; line < 2; ++line) {
    const auto pts = d.LinePoints(line);
    ASSERT_GT(pts.size(), 200u) << line;
    const TRgb rgb = ColorFromRef(Get(*d.LineRc(line).Line, TVXADObj::Color));
    // Checks points spread along each line: a quarter of the way in, the middle, and the last one.
    for (size_t i : {pts.size() / 4, pts.size() / 2, pts.size() - 1}) {
      QPoint at;
      ASSERT_TRUE(f.ToScreen(pts[i].X, pts[i].Y, at));
      EXPECT_TRUE(LineNear(img, at, QColor(rgb.R, rgb.G, rgb.B))) << "line " << line << " point " << i;
    }
  }
}

TEST_F(NetworkWindowTest, NewAcquisitionCommandStartsTheChosenTemplate) {
  // The options name the default template, which the New Items dialog then preselects.
  Options().TemplateDir = Dir / "templates/";
  Options().DefAnalTemplate = "VexnetDefaultTemplate.VXT";
  TMainForm main;
  RegisterChromatogramWindows(main, Env);
  QAction* command = nullptr;
  for (QAction* a : main.findChildren<QAction*>())
    if (a->text() == "New Acquisition") command = a;
  ASSERT_NE(command, nullptr);
  ASSERT_TRUE(command->isEnabled());
  // The New Items dialog comes up with the remembered template chosen: OK.
  QTimer accept;
  QObject::connect(&accept, &QTimer::timeout, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->accept();
  });
  accept.start(10);
  command->trigger();
  accept.stop();
  EXPECT_EQ(SetupShown, 1);
  ASSERT_EQ(main.ClientArea()->subWindowList().size(), 1);
  auto* f = qobject_cast<TSpectrumForm*>(main.ClientArea()->subWindowList().front()->widget());
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->Acquisition(), nullptr);
  EXPECT_EQ(f->Acquisition()->State(), TAcqState::Armed);
  EXPECT_EQ(f->ActiveDocument()->LineCount(), 2);  // the two detectors of the network channel
  // The file named by the options must exist in the template directory.
  EXPECT_TRUE(std::filesystem::exists(Dir / "templates/VexnetDefaultTemplate.VXT"));
}

TEST_F(NetworkWindowTest, CancelledSetupOrMissingTemplateNameOpensNothing) {
  // When the setup is cancelled, CreateSpecForm returns null and leaves no window open.
  SetupAnswer = false;
  EXPECT_EQ(CreateSpecForm(nullptr, NewTemplate(kVexnetDefaultChannel), TDataFile::dmNew, Env), nullptr);
  EXPECT_EQ(TSpectrumForm::OpenCount(), 0);
  // An empty template name throws ESpecForm instead of returning null. The FAIL line runs only if
  // nothing was thrown.
  try {
    CreateSpecForm(nullptr, "", TDataFile::dmNew, Env);
    FAIL() << "an empty template name was taken";
  } catch (const ESpecForm& e) {
    EXPECT_STREQ(e.what(), "CreateSpecForm: Empty template file name");
  }
}

}  // namespace
}  // namespace elx
