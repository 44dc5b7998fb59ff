// The calibration window, offscreen: standard analyses picked from a folder, composed into
// peaks, a peak's levels and its curve, saving.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QPushButton>

#include "app/Settings.h"
#include "app/Timers.h"
#include "app/ui/RecordTable.h"
#include "chromatogram/CalData.h"
#include "chromatogram/ui/CalForm.h"
#include "tests/chromatogram/ChromFixture.h"
#include "tests/core/FakeWindows.h"
#include "tests/app/ui/WindowTestMain.h"

namespace elx {
namespace {

using test::GaussLine;
using test::TDocBuilder;

class CalFormTest : public test::TChromFixture {
 protected:
  // Saves an analysis with line "A" holding a Gaussian at 60 and one "Glycine" peak on that line
  // at X 60, with the given area and amount. It returns the saved path.
  std::string Standard(const std::string& name, double area, double amount) {
    TDocBuilder b;
    b.AddLine("A", GaussLine(60, 1, {}));
    Set(b.Method(), TVXMObj::DefDataName, std::string("A"));
    TVXObj& p = b.AddPeak("Glycine", area, amount);
    Set(p, TVXPRObj::DataName, std::string("A"));
    Set(p, TVXPRObj::X, 60.0f);
    return b.Save(Path(name));
  }
};

// Counts strongly red pixels: red above 150, green and blue each below 90.
int RedPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++n;
    }
  return n;
}

// Both standards name the same peak, so composing gives one peak with two levels, one per
// standard.
TEST_F(CalFormTest, ComposesAPeakFromStandardsPickedInAFolder) {
  Standard("s1.VXF", 10, 2);
  Standard("s2.VXF", 30, 5);
  TCalForm form("");
  form.show();
  form.ShowFolder(QString::fromStdString(Dir.Path().string()));
  ASSERT_EQ(form.FileList()->count(), 2);
  form.FileList()->selectAll();
  form.AddSelectedFiles();
  EXPECT_EQ(form.SourcesGrid()->rowCount(), 2);
  // The folder the files came from becomes the data's default directory, ending in "/".
  EXPECT_EQ(form.Data().DefDir(), Dir.Path().string() + "/");

  form.findChild<QComboBox*>("FitTypeBox")->setCurrentIndex(2);  // linear
  form.Compose();
  ASSERT_EQ(form.PeaksGrid()->rowCount(), 1);
  TVXObj* peak = form.PeaksGrid()->RecordAt(0);
  EXPECT_EQ(Get(*peak, TUCPRObj::PeakName), "Glycine");
  EXPECT_EQ(Get(*peak, TUCPRObj::CurveFitType), TCurveFitType::cfLinear);
  // A peak with a curve shows its levels and the plot of the fit.
  EXPECT_TRUE(form.LevelsGrid()->isVisible());
  EXPECT_EQ(form.LevelsGrid()->rowCount(), 2);
  EXPECT_GT(RedPixels(form.Plot()->grab().toImage()), 10);  // the level points
  if (const QString dir = qEnvironmentVariable("ELX_SCREENSHOTS"); !dir.isEmpty()) form.grab().save(dir + "/cal-form.png");

  // A new level, then removing a source.
  form.CreateLevel();
  EXPECT_EQ(form.LevelsGrid()->rowCount(), 3);
  form.SourcesGrid()->selectRow(0);
  form.RemoveSelectedSources();
  EXPECT_EQ(form.SourcesGrid()->rowCount(), 1);
  // Without a curve the levels are hidden.
  Set(*peak, TUCPRObj::CurveFitType, TCurveFitType::cfNone);
  // The current cell is cleared, then set back, so that selecting the row again refreshes the
  // levels for the edited peak.
  form.PeaksGrid()->setCurrentCell(-1, -1);
  form.PeaksGrid()->setCurrentCell(0, 0);
  EXPECT_FALSE(form.LevelsGrid()->isVisible());
}

TEST_F(CalFormTest, SavingAnUnnamedCalibrationAsksForItsName) {
  test::TFakeWindows windows;
  TVXServices s = Services();
  s.Windows = &windows;
  // The copy of the services, with the fake windows, is installed for this test's scope.
  TScopedServices scoped(s);
  TCalForm form("");
  // The first dialog is cancelled, so SaveFile reports failure and writes nothing.
  windows.FileAnswers = {std::nullopt};
  EXPECT_FALSE(form.SaveFile());
  const std::string name = Path("cal.VXC");
  windows.FileAnswers = {name};
  ASSERT_TRUE(form.SaveFile());
  EXPECT_TRUE(std::filesystem::exists(name));
  EXPECT_TRUE(form.windowTitle().endsWith("cal.VXC"));
  // It opens again as a calibration.
  TCalData again(name, TDataFile::dmOpen);
  // The saved file reopens as a calibration with no sources.
  EXPECT_EQ(again.Sources().Count(), 0);
}

}  // namespace
}  // namespace elx

// The window tests run through RunWindowTests rather than the default gtest main.
int main(int argc, char** argv) { return elx::test::RunWindowTests(argc, argv); }
