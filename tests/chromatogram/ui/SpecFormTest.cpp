// The chromatogram window, offscreen: a known chromatogram drawn where its points are, zoom and
// its history, panning, peak selection, the popup menu, the report.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QPlainTextEdit>

#include "app/Options.h"
#include "app/ui/MainForm.h"
#include "chromatogram/AcqData.h"
#include "chromatogram/Spectrum.h"
#include "chromatogram/ui/OverlayPanel.h"
#include "chromatogram/ui/SpecForm.h"
#include "tests/chromatogram/ChromFixture.h"
#include "tests/core/FakeWindows.h"

namespace elx {
namespace {

using test::TDocBuilder;

// A 10-minute line at 1 Hz with one peak at 5 minutes (height 1 over a flat 0.1), found by the
// autodetection and named.
class SpecFormTest : public test::TChromFixture {
 protected:
  void SetUp() override {
    TChromFixture::SetUp();
    Options() = TOptions{};
    TDocBuilder b;
    std::vector<TChromPoint> pts;
    for (int i = 0; i <= 600; ++i) {
      const double t = i;
      pts.push_back({float(t), float(0.1 + std::exp(-0.5 * std::pow((t - 300) / 12, 2)))});
    }
    b.AddLine("A", pts);
    Set(b.Method(), TVXMObj::DefDataName, std::string("A"));
    b.AddMethodPeak("Glycine", 300, 20, "A");
    File = b.Save(Path("run.VXF"));
    auto doc = std::make_unique<TAcqData>(File, TDataFile::dmOpen);
    TSpectrum s(doc.get());
    ASSERT_TRUE(s.AutodetectPeaks());
    doc->FileObj().SaveToFile(File);
  }
  void TearDown() override {
    Options() = TOptions{};
    TChromFixture::TearDown();
  }
  std::unique_ptr<TSpectrumForm> Open() {
    auto f = std::make_unique<TSpectrumForm>();
    f->Bind(std::make_unique<TAcqData>(File, TDataFile::dmOpen));
    f->resize(800, 500);
    f->show();
    QApplication::processEvents();
    return f;
  }
  std::string File;
};

bool Near(const QImage& img, QPoint at, const std::function<bool(QColor)>& test, int radius = 2) {
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx) {
      const QPoint p = at + QPoint(dx, dy);
      if (img.rect().contains(p) && test(img.pixelColor(p))) return true;
    }
  return false;
}

TEST_F(SpecFormTest, OpensFittedToItsDataAndDrawsTheLineWhereItsPointsAre) {
  auto f = Open();
  // Fitted to the data's extents: X to the maximum + 5 %, Y from the minimum - 10 % of the range
  // to the minimum + 120 %.
  const TLimits& e = f->ActiveDocument()->Extents();
  const double dY = e.MaxY - e.MinY;
  EXPECT_NEAR(e.MinY, 0.1, 1e-6);
  EXPECT_NEAR(f->View().MinX, 0, 1e-6);
  EXPECT_NEAR(f->View().MaxX, 10.5, 1e-3);
  EXPECT_NEAR(f->View().MinY, e.MinY - 0.1 * dY, 1e-6);
  EXPECT_NEAR(f->View().MaxY, e.MinY + 1.2 * dY, 1e-6);
  const QImage img = f->Picture();
  if (const QString dir = qEnvironmentVariable("ELX_SCREENSHOTS"); !dir.isEmpty()) img.save(dir + "/chromatogram-window.png");
  // The line's colour lies on the points' screen positions: the flat part and the apex.
  const TRgb lineColor = ColorFromRef(Get(*f->ActiveDocument()->LineRc(0).Line, TVXADObj::Color));
  auto isLine = [&](QColor c) { return c == QColor(lineColor.R, lineColor.G, lineColor.B); };
  for (double t : {60.0, 200.0, 300.0, 500.0}) {
    const double y = 0.1 + std::exp(-0.5 * std::pow((t - 300) / 12, 2));
    QPoint at;
    ASSERT_TRUE(f->ToScreen(t, y, at)) << t;
    EXPECT_TRUE(Near(img, at, isLine)) << "no line at t=" << t;
  }
  // The peak is marked: its label band holds it.
  QPoint apex;
  f->ToScreen(300, 1.1, apex);
  EXPECT_NE(f->PeakInTopBand({apex.x(), f->PlotRect().Top + 3}), nullptr);
}

TEST_F(SpecFormTest, ZoomPushesTheViewAndRestoreGoesBack) {
  auto f = Open();
  const TChromView first = f->View();
  const TPixelRect r = f->PlotRect();
  // Too small a rectangle changes nothing.
  EXPECT_FALSE(f->SetSubView({r.Left + 10, r.Top + 10}, {r.Left + 10, r.Top + 40}));
  EXPECT_EQ(f->ZoomDepth(), 0);
  f->SetMode(smZoom);
  f->MouseDown({r.Left + 50, r.Top + 20}, Qt::LeftButton, {});
  f->MouseMove({r.Left + 250, r.Top + 200});
  f->MouseUp({r.Left + 250, r.Top + 200}, Qt::LeftButton, {});
  EXPECT_EQ(f->ZoomDepth(), 1);
  EXPECT_LT(f->View().MaxX - f->View().MinX, first.MaxX - first.MinX);
  EXPECT_EQ(f->Mode(), smNormal);  // not sticky: the mode ends after one zoom
  // Panning along the X axis zone, then back twice.
  const TChromView zoomed = f->View();
  f->MouseDown({r.Left + 200, r.Bottom + 5}, Qt::LeftButton, {});
  f->MouseUp({r.Left + 100, r.Bottom + 5}, Qt::LeftButton, {});
  EXPECT_EQ(f->ZoomDepth(), 2);
  EXPECT_GT(f->View().MinX, zoomed.MinX);
  EXPECT_NEAR(f->View().MaxX - f->View().MinX, zoomed.MaxX - zoomed.MinX, 0.01);  // to the pixel
  f->RestoreLastMargins();
  f->RestoreLastMargins();
  EXPECT_NEAR(f->View().MinX, first.MinX, 1e-6);
  EXPECT_NEAR(f->View().MaxX, first.MaxX, 1e-6);
  f->RestoreLastMargins();  // empty history: nothing
  EXPECT_NEAR(f->View().MaxX, first.MaxX, 1e-6);
}

TEST_F(SpecFormTest, ClickingThePeakBandSelectsThePeakAndItTurnsRed) {
  auto f = Open();
  QPoint apex;
  f->ToScreen(300, 1.1, apex);
  const QPoint band{apex.x(), f->PlotRect().Top + 3};
  TVXObj* peak = f->PeakInTopBand(band);
  ASSERT_NE(peak, nullptr);
  f->MouseDown(band, Qt::LeftButton, {});
  f->MouseUp(band, Qt::LeftButton, {});
  EXPECT_TRUE(peak->HasFlags(rfSelected));
  const QImage img = f->Picture();
  // The start marker of a selected peak is red.
  QPoint start;
  f->ToScreen(Get(*peak, TVXPRObj::X1), Get(*peak, TVXPRObj::BaseY1), start);
  bool red = false;
  for (int y = start.y() - 12; y <= start.y() + 12 && !red; ++y)
    red = Near(img, {start.x(), y}, [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }, 3);
  EXPECT_TRUE(red);
}

TEST_F(SpecFormTest, DraggingInPeakModeDefinesAPeakAndAPressOnAPeakDoesNothing) {
  auto f = Open();
  TAcqData& d = *f->ActiveDocument();
  ASSERT_EQ(d.Peaks().Count(), 1);
  QPoint a, b, apex;
  f->ToScreen(280, 0.1, a);
  f->ToScreen(320, 0.1, b);
  f->ToScreen(300, 0.1, apex);
  // On the existing peak: nothing starts.
  f->SetMode(smPeaks);
  f->MouseDown(apex, Qt::LeftButton, {});
  f->MouseUp(apex + QPoint(30, 0), Qt::LeftButton, {});
  EXPECT_EQ(d.Peaks().Count(), 1);
  d.Peaks().Clear();
  // A drag over less than 2 pixels creates nothing, and the mode stays for the next try.
  f->MouseDown(a, Qt::LeftButton, {});
  f->MouseUp(a + QPoint(1, 0), Qt::LeftButton, {});
  EXPECT_EQ(d.Peaks().Count(), 0);
  // A drag from before to after the peak defines it; without Shift the mode ends.
  f->SetMode(smPeaks);
  f->MouseDown(a, Qt::LeftButton, {});
  f->MouseMove(b);
  f->MouseUp(b, Qt::LeftButton, {});
  ASSERT_EQ(d.Peaks().Count(), 1);
  TVXObj* peak = d.Peaks().Child(0);
  EXPECT_NEAR(Get(*peak, TVXPRObj::X), 300, 1.5);
  EXPECT_NEAR(Get(*peak, TVXPRObj::X1), 280, 1.5);
  EXPECT_NEAR(Get(*peak, TVXPRObj::X2), 320, 1.5);
  EXPECT_EQ(f->Mode(), smNormal);
}

TEST_F(SpecFormTest, BaselineModeDefinesASectionAndAClickInsideSplitsIt) {
  auto f = Open();
  TAcqData& d = *f->ActiveDocument();
  d.Baseline().Clear();
  QPoint a, b, mid;
  f->ToScreen(60, 0.1, a);
  f->ToScreen(240, 0.1, b);
  f->ToScreen(150, 0.1, mid);
  f->SetMode(smBaseline, true);  // sticky: stays for the split
  f->MouseDown(a, Qt::LeftButton, {});
  f->MouseMove(b);
  f->MouseUp(b, Qt::LeftButton, {});
  ASSERT_EQ(d.Baseline().Count(), 1);
  EXPECT_NEAR(Get(*d.Baseline().Child(0), TVXBRObj::X1), 60, 1.5);
  EXPECT_NEAR(Get(*d.Baseline().Child(0), TVXBRObj::X2), 240, 1.5);
  EXPECT_EQ(f->Mode(), smBaseline);
  f->MouseDown(mid, Qt::LeftButton, {});
  f->MouseUp(mid, Qt::LeftButton, {});
  ASSERT_EQ(d.Baseline().Count(), 2);
  EXPECT_NEAR(Get(*d.Baseline().Child(0), TVXBRObj::X2), 150, 1.5);
  EXPECT_NEAR(Get(*d.Baseline().Child(1), TVXBRObj::X1), 150, 1.5);
}

TEST_F(SpecFormTest, EndsOfPeaksAndSectionsAreDraggedInNormalMode) {
  auto f = Open();
  TAcqData& d = *f->ActiveDocument();
  TVXObj* peak = d.Peaks().Child(0);
  // The right end's hook: 8 pixels below the baseline value, just inside the peak.
  QPoint end, target;
  ASSERT_TRUE(f->ToScreen(Get(*peak, TVXPRObj::X2), Get(*peak, TVXPRObj::BaseY2), end));
  f->ToScreen(360, 0.1, target);
  f->MouseDown(end + QPoint(-3, 8), Qt::LeftButton, {});
  f->MouseMove({target.x(), end.y() + 8});
  f->MouseUp({target.x(), end.y() + 8}, Qt::LeftButton, {});
  EXPECT_NEAR(Get(*peak, TVXPRObj::X2), 360, 1.5);

  // A section: its right end dragged to the right; then a click on its end selects it.
  d.Baseline().Clear();
  QPoint a, b;
  f->ToScreen(60, 0.1, a);
  f->ToScreen(200, 0.1, b);
  f->SetMode(smBaseline);
  f->MouseDown(a, Qt::LeftButton, {});
  f->MouseUp(b, Qt::LeftButton, {});
  ASSERT_EQ(d.Baseline().Count(), 1);
  TVXObj* seg = d.Baseline().Child(0);
  QPoint segEnd, further;
  ASSERT_TRUE(f->ToScreen(Get(*seg, TVXBRObj::X2), Get(*seg, TVXBRObj::Y2), segEnd));
  f->ToScreen(240, 0.1, further);
  f->MouseDown(segEnd + QPoint(1, 1), Qt::LeftButton, {});
  f->MouseUp({further.x(), segEnd.y()}, Qt::LeftButton, {});
  EXPECT_NEAR(Get(*seg, TVXBRObj::X2), 240, 1.5);
  ASSERT_TRUE(f->ToScreen(Get(*seg, TVXBRObj::X2), Get(*seg, TVXBRObj::Y2), segEnd));
  f->MouseDown(segEnd, Qt::LeftButton, {});
  f->MouseUp(segEnd, Qt::LeftButton, {});
  EXPECT_TRUE(seg->HasFlags(rfSelected));
  EXPECT_NEAR(Get(*seg, TVXBRObj::X2), 240, 1.5);
}

TEST_F(SpecFormTest, PopupShowsWhatFitsAStoredDocument) {
  auto f = Open();
  QMenu* menu = f->PreparePopup(nullptr);
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(f->PopupAction("&Run")->isVisible());
  EXPECT_FALSE(f->PopupAction("Calc. Theoretical Plates")->isVisible());
  EXPECT_TRUE(f->PopupAction("Calculate amou&nts")->isVisible());
  EXPECT_FALSE(f->PopupAction("Calculate &responses")->isVisible());
  TVXObj* peak = f->ActiveDocument()->Peaks().Child(0);
  f->PreparePopup(peak);
  EXPECT_TRUE(f->PopupAction("Calc. Theoretical Plates")->isVisible());
  {
    // A peak deleted while the menu is open is forgotten: the command then does nothing.
    TVXObj* extra = f->ActiveDocument()->Peaks().Add(VXPRID);
    f->PreparePopup(extra);
    f->ActiveDocument()->Peaks().DeleteChild(f->ActiveDocument()->Peaks().IndexOf(extra));
    f->PopupAction("Calc. Theoretical Plates")->trigger();  // no question asked
    f->PreparePopup(peak);
  }
  // The apex at 300 s; the half-height width follows from N (N = 5.54 (t / w)²).
  Expect(TPromptKind::Information, "Theoretical plates: N = ");
  f->PopupAction("Calc. Theoretical Plates")->trigger();
  ASSERT_FALSE(Asked.empty());
  double n = 0, t = 0, w = 0, h = 0;
  ASSERT_EQ(std::sscanf(Asked.back().c_str(), "Theoretical plates: N = %lf; t = %lf; w(1/2) = %lf; h(1/2) = %lf", &n, &t, &w, &h), 4)
      << Asked.back();
  EXPECT_EQ(t, 300);
  EXPECT_NEAR(5.54 * std::pow(t / 60 / w, 2), n, n * 0.02);
}

TEST_F(SpecFormTest, AMethodPeakNamesAPeakChosenInTheDialog) {
  auto f = Open();
  TAcqData& d = *f->ActiveDocument();
  TVXObj* mp = d.MethodPeaks().Add(VXPRID);
  Set(*mp, TVXPRObj::PeakName, std::string("Alanine"));
  Set(*mp, TVXPRObj::X, 290.0f);
  TVXObj* peak = d.Peaks().Child(0);
  const bool assigned = f->AssignMethodPeakDialog(*peak, [](QDialog& dialog) {
    auto* list = dialog.findChild<QListWidget*>("MethodPeakList");
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text().startsWith("Alanine")) list->setCurrentRow(i);
    dialog.findChild<QCheckBox*>("UpdateMethodBox")->setChecked(true);
    dialog.accept();
  });
  ASSERT_TRUE(assigned);
  EXPECT_EQ(Get(*peak, TVXPRObj::PeakName), "Alanine");
  EXPECT_NEAR(Get(*mp, TVXPRObj::X), Get(*peak, TVXPRObj::X), 1e-3);  // the method follows the peak
  EXPECT_FALSE(f->AssignMethodPeakDialog(*peak, [](QDialog& dialog) { dialog.reject(); }));
}

TEST_F(SpecFormTest, DeletingAsksFirst) {
  auto f = Open();
  TAcqData& d = *f->ActiveDocument();
  ASSERT_GT(d.Baseline().Count(), 0);
  Expect(TPromptKind::Confirmation, "Really delete all baseline sections?", prNo);
  f->DeleteRecords(false, false);
  EXPECT_GT(d.Baseline().Count(), 0);
  d.Peaks().Child(0)->SetFlag(rfSelected, true);
  Expect(TPromptKind::Confirmation, "Really delete selected peaks?", prYes);
  f->DeleteRecords(true, true);
  EXPECT_EQ(d.Peaks().Count(), 0);
}

TEST_F(SpecFormTest, ReportListsThePeaks) {
  auto f = Open();
  f->SetViewOption(4, true);
  const QString text = f->ReportMemo()->toPlainText();
  EXPECT_TRUE(text.startsWith("File: " + QString::fromStdString(File)));
  EXPECT_TRUE(text.contains("      5.00 100.00")) << text.toStdString();
}

TEST_F(SpecFormTest, PictureGoesToTheClipboardABitmapAndAReportPreview) {
  auto f = Open();
  QApplication::clipboard()->clear();
  f->CopyToClipboard();
  const QImage copied = QApplication::clipboard()->image();
  EXPECT_FALSE(copied.isNull());
  EXPECT_TRUE(Logged("Clipboard formats end."));
  test::TFakeWindows windows;
  TVXServices s = Services();
  s.Windows = &windows;
  TScopedServices scoped(s);
  const std::string bmp = Path("picture.bmp");
  windows.FileAnswers = {bmp};
  EXPECT_TRUE(f->SaveToBitmap());
  EXPECT_EQ(QImage(QString::fromStdString(bmp)).size(), copied.size());
  windows.FileAnswers = {std::nullopt};
  EXPECT_FALSE(f->SaveToBitmap());  // cancelled
  // A picture that cannot be written says so, naming the file.
  const std::string blocked = Path("blocked.bmp");
  std::filesystem::create_directories(blocked + "/inside");
  windows.FileAnswers = {blocked};
  Expect(TPromptKind::Error, "Could not rename file: ");
  EXPECT_FALSE(f->SaveToBitmap());
  EXPECT_TRUE(std::filesystem::is_directory(blocked));
  // The report opens in a preview.
  f->PrintReport();
  QWidget* preview = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowTitle() == "Preview" && w->isVisible()) preview = w;
  ASSERT_NE(preview, nullptr);
  preview->close();
}

TEST_F(SpecFormTest, MethodIsSavedAndLoadedThroughItsBoxes) {
  auto f = Open();
  test::TFakeWindows windows;
  TVXServices s = Services();
  s.Windows = &windows;
  TScopedServices scoped(s);
  const std::string method = Path("glycine.VXM");
  windows.FileAnswers = {method};
  f->MethodFileCommand(0);
  ASSERT_TRUE(std::filesystem::exists(method));
  windows.FileAnswers = {method};
  f->MethodFileCommand(1);
  EXPECT_EQ(f->MethodBoxText().toStdString(), "M: glycine.VXM");
  windows.FileAnswers = {std::nullopt};  // cancelled: nothing changes
  f->MethodFileCommand(2);
  EXPECT_EQ(f->CalibrationBoxText().toStdString(), "C: ");
}

TEST_F(SpecFormTest, OverlaysShareTheAxesAndAreManagedInTheirPanel) {
  // A second run twice as high.
  TDocBuilder b;
  std::vector<TChromPoint> pts;
  for (int i = 0; i <= 600; ++i) pts.push_back({float(i), float(0.2 + 2 * std::exp(-0.5 * std::pow((i - 300) / 12.0, 2)))});
  b.AddLine("A", pts);
  const std::string second = b.Save(Path("second.VXF"));
  auto f = Open();
  f->SetMode(smOverlay);
  ASSERT_NE(f->OverlayPanel(), nullptr);
  EXPECT_TRUE(f->OverlayPanel()->isVisible());
  // With one document the panel offers neither Close nor Activate.
  EXPECT_EQ(f->OverlayPanel()->findChild<QPushButton*>("Close0"), nullptr);
  f->AddDocument(std::make_unique<TAcqData>(second, TDataFile::dmReadOnly));
  QApplication::processEvents();
  EXPECT_EQ(f->DocumentCount(), 2);
  EXPECT_EQ(f->ActiveIndex(), 1);
  EXPECT_GT(f->View().MaxY, 2.2);  // the union of both runs
  ASSERT_NE(f->OverlayPanel()->findChild<QPushButton*>("Activate0"), nullptr);
  if (const QString dir = qEnvironmentVariable("ELX_SCREENSHOTS"); !dir.isEmpty()) {
    f->Picture();
    f->grab().save(dir + "/chromatogram-overlays.png");
  }
  // Hiding a line of the overlay.
  QCheckBox* visible = f->OverlayPanel()->findChild<QCheckBox*>("Visible1_0");
  ASSERT_NE(visible, nullptr);
  visible->click();
  EXPECT_TRUE(Get(*f->Document(1)->LineRc(0).View, TUDVRObj::Hidden));
  // Closing the active last document makes the new last one active.
  f->OverlayPanel()->findChild<QPushButton*>("Close1")->click();
  QApplication::processEvents();
  EXPECT_EQ(f->DocumentCount(), 1);
  EXPECT_EQ(f->ActiveIndex(), 0);
  EXPECT_EQ(f->OverlayPanel()->findChild<QPushButton*>("Close0"), nullptr);
}

// How much of the picture a layer draws: the pixels that change when it is switched off.
int LayerPixels(TSpectrumForm& f, int option) {
  const QImage on = f.Picture();
  f.SetViewOption(option, false);
  const QImage off = f.Picture();
  f.SetViewOption(option, true);
  int changed = 0;
  for (int y = 0; y < on.height(); ++y)
    for (int x = 0; x < on.width(); ++x) changed += on.pixel(x, y) != off.pixel(x, y);
  return changed;
}

TEST_F(SpecFormTest, AViewChangeOnADocumentWithoutViewOptionsHidesNothingAndChangesNothingToSave) {
  struct {
    const char* Name;
    std::function<void(TSpectrumForm&)> Change;
    bool SamePicture;  // nothing moved: the very same picture
  } rows[] = {
      {"the report box", [](TSpectrumForm& f) { f.findChild<QCheckBox*>("ReportBox")->click(); }, true},
      {"the position button",
       [](TSpectrumForm& f) {
         f.findChild<QToolButton*>("ShowPos_Btn")->click();
         QApplication::processEvents();  // the button asks the window through its queue
       },
       false},  // the position box takes a line of the tool strip: the picture is a pixel lower
      {"a zoom",
       [](TSpectrumForm& f) {
         const TPixelRect r = f.PlotRect();
         f.findChild<QToolButton*>("ZoomIn_Btn")->click();
         QApplication::processEvents();
         f.MouseDown({r.Left + 100, r.Top + 10}, Qt::LeftButton, {});
         f.MouseMove({r.Right - 100, r.Bottom - 10});
         f.MouseUp({r.Right - 100, r.Bottom - 10}, Qt::LeftButton, {});
       },
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    auto f = Open();
    TAcqData& d = *f->ActiveDocument();
    ASSERT_EQ(d.View().FindChild(VXVOID), nullptr);
    ASSERT_FALSE(d.Modified());
    const QImage before = f->Picture();
    row.Change(*f);
    const QImage after = f->Picture();
    if (const QString dir = qEnvironmentVariable("ELX_SCREENSHOTS"); !dir.isEmpty())
      after.save(dir + "/view-change-" + QString(row.Name).replace(' ', '-') + ".png");
    EXPECT_FALSE(d.Modified());
    if (row.SamePicture) {
      EXPECT_TRUE(after == before);
    }
    // The options the window paints with now (the record's, when one was made).
    const TChromPaintOptions o = PaintOptionsFrom(d);
    EXPECT_TRUE(o.ShowData && o.ShowAxis && o.ShowPeaks && o.ShowBaseline && o.ShowHeader);
    // Peaks, baseline and header are still drawn: switching each off changes the picture.
    EXPECT_GT(LayerPixels(*f, 3), 20);
    EXPECT_GT(LayerPixels(*f, 2), 20);
    EXPECT_GT(LayerPixels(*f, 6), 20);
  }
}

TEST_F(SpecFormTest, OpeningRespectsTheWindowLimitAndNeedsAName) {
  Options().MaxSpectrumFormCount = 1;
  auto f = Open();
  EXPECT_EQ(CreateSpecForm(nullptr, File, TDataFile::dmOpen), nullptr);
  f.reset();
  EXPECT_THROW(CreateSpecForm(nullptr, "", TDataFile::dmOpen), ESpecForm);
  std::unique_ptr<TSpectrumForm> opened(CreateSpecForm(nullptr, File.substr(0, File.size() - 4), TDataFile::dmOpen));
  ASSERT_NE(opened, nullptr);  // ".VXF" added
  EXPECT_EQ(opened->ActiveDocument()->FileName(), File);
}

}  // namespace
}  // namespace elx
