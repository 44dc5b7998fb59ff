// The layer painter on an image: where the data, the peak marks and the baseline land.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "chromatogram/draw/ChromPainter.h"
#include "core/VXRecDesc.h"
#include "tests/chromatogram/ChromFixture.h"

namespace elx::test {
namespace {

constexpr int kWidth = 1000, kHeight = 600;
const QColor kBlue(0, 0, 255);

// A 10-minute run at 2 Hz: a flat signal of 0.1 with peaks at 3 and 7.5 minutes.
double Signal(double x) {
  return 0.1 + 1.0 * std::exp(-0.5 * std::pow((x - 180) / 12, 2)) + 0.6 * std::exp(-0.5 * std::pow((x - 450) / 10, 2));
}

class ChromPainterTest : public TChromFixture {
 protected:
  void SetUp() override {
    TChromFixture::SetUp();
    TDocBuilder b;
    std::vector<TChromPoint> pts;
    for (int i = 0; i <= 1200; ++i) pts.push_back({float(i * 0.5), float(Signal(i * 0.5))});
    Set(b.AddLine("UV", pts), TVXADObj::Color, int32_t(0x00FF0000));  // blue
    AddPeak(b, "Alpha", 140, 180, 220, false);
    AddPeak(b, "Beta", 420, 450, 480, true);
    AddSegment(b, 60, 300, false);
    AddSegment(b, 380, 520, true);
    Doc = std::make_unique<TAcqData>(b.Save(Path("run.VXF")), TDataFile::dmOpen);
    View = ApplyView({Doc.get()}, TChromView{0, -0.1, 10, 1.5});
    Font.setFamily("DejaVu Sans");
    Font.setPixelSize(12);
    const QFontMetrics fm(Font);
    Frame = PlotRect(fm.horizontalAdvance('M'), fm.height(), kWidth, kHeight);
  }

  static void AddPeak(TDocBuilder& b, const std::string& name, double x1, double x, double x2, bool selected) {
    TVXObj& p = b.AddPeak(name, 1);
    Set(p, TVXPRObj::X1, float(x1));
    Set(p, TVXPRObj::Y1, float(Signal(x1)));
    Set(p, TVXPRObj::X2, float(x2));
    Set(p, TVXPRObj::Y2, float(Signal(x2)));
    Set(p, TVXPRObj::X, float(x));
    Set(p, TVXPRObj::Height, float(Signal(x)));
    Set(p, TVXPRObj::BaseY1, 0.1f);
    Set(p, TVXPRObj::BaseY2, 0.1f);
    p.SetFlag(rfSelected, selected);
  }
  static void AddSegment(TDocBuilder& b, double x1, double x2, bool selected) {
    TVXObj* s = b.Baseline().Add(VXBRID);
    Set(*s, TVXBRObj::X1, float(x1));
    Set(*s, TVXBRObj::Y1, 0.1f);
    Set(*s, TVXBRObj::X2, float(x2));
    Set(*s, TVXBRObj::Y2, 0.1f);
    s->SetFlag(rfSelected, selected);
  }

  QImage Render(const TChromPaintOptions& o, const std::string& shot) {
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&img);
    p.setFont(Font);
    TChromPainter::PaintBackground(p, img.rect(), o.Printing);
    TChromPainter painter(Caches);
    painter.Paint(p, {Doc.get()}, View, Frame, o);
    p.end();
    if (const char* dir = std::getenv("ELX_SCREENSHOTS")) {
      std::filesystem::create_directories(dir);
      img.save(QString::fromStdString(std::string(dir) + "/" + shot + ".png"));
    }
    return img;
  }

  QPoint Pixel(double x, double y) const {
    int px, py;
    Doc->ToScreen(TChromPoint{float(x), float(y)}, Frame, px, py);
    return {px, py};
  }

  static bool Dark(QRgb c) { return qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 100; }
  static bool Red(QRgb c) { return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90; }
  // Some pixel within `r` of `at` satisfies `f`.
  template <class F>
  static bool Near(const QImage& img, QPoint at, int r, F f) {
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        if (img.rect().contains(at + QPoint(dx, dy)) && f(img.pixel(at + QPoint(dx, dy)))) return true;
    return false;
  }

  std::unique_ptr<TAcqData> Doc;
  TChromView View;
  TPixelRect Frame;
  QFont Font;
  TScrBufs Caches;
};

TEST_F(ChromPainterTest, TheLineLiesOnThePointsInItsColour) {
  TChromPaintOptions o;
  o.ShowAxis = o.ShowPeaks = o.ShowBaseline = o.ShowHeader = false;
  const QImage img = Render(o, "data");
  Doc->SelectLine(0);
  int onLine = 0, points = 0;
  for (int i = 0; i <= 1200; i += 7) {
    TChromPoint pt;
    EXPECT_TRUE(Doc->ReadPointAt(i, pt));
    const QPoint at = Pixel(pt.X, pt.Y);
    ++points;
    if (img.pixelColor(at) == kBlue) ++onLine;
  }
  EXPECT_EQ(onLine, points);
  // Outside the line and inside the plot everything is white.
  EXPECT_EQ(img.pixelColor(Pixel(60, 1.0)), QColor(Qt::white));
  // The plot was cleared inside the frame only.
  EXPECT_EQ(img.pixelColor(5, 5), TChromPainter::ButtonFace());
}

TEST_F(ChromPainterTest, PeakMarksAndBaselineWhereThePeaksAre) {
  const QImage img = Render(TChromPaintOptions{}, "full");
  // Start and end marks of Alpha (black, first document) reach below the baseline (the side
  // away from the signal).
  for (double x : {140.0, 220.0}) {
    SCOPED_TRACE(x);
    const QPoint base = Pixel(x, 0.1);
    EXPECT_TRUE(Dark(img.pixel(base + QPoint(0, 5))));
    EXPECT_FALSE(Dark(img.pixel(base + QPoint(0, 12))));  // 8 pixels and no further
  }
  // Beta is selected: red marks, two pixels wide.
  for (double x : {420.0, 480.0}) {
    SCOPED_TRACE(x);
    const QPoint base = Pixel(x, 0.1);
    EXPECT_TRUE(Red(img.pixel(base + QPoint(0, 5))));
    EXPECT_TRUE(Near(img, base + QPoint(0, 5), 1, [&](QRgb c) { return Red(c); }) &&
                (Red(img.pixel(base + QPoint(1, 5))) || Red(img.pixel(base + QPoint(-1, 5)))));
  }
  // Labels over the apexes near the top of the plot, in the peak's colour.
  EXPECT_TRUE(Near(img, QPoint(Pixel(180, 0).x(), Frame.Top + 30), 4, [](QRgb c) { return Dark(c); }));
  EXPECT_TRUE(Near(img, QPoint(Pixel(450, 0).x(), Frame.Top + 30), 4, [](QRgb c) { return Red(c); }));
  // Baseline end circles: radius 4 below the first segment's ends, radius 5 (red) for the
  // selected one; nothing of a circle beyond.
  for (double x : {60.0, 300.0}) {
    SCOPED_TRACE(x);
    const QPoint end = Pixel(x, 0.1);
    EXPECT_TRUE(Near(img, end + QPoint(0, 4), 0, [](QRgb c) { return qGray(c) < 160; }));
    EXPECT_EQ(img.pixelColor(end + QPoint(0, 7)), QColor(Qt::white));
  }
  for (double x : {380.0, 520.0}) {
    SCOPED_TRACE(x);
    const QPoint end = Pixel(x, 0.1);
    EXPECT_TRUE(Near(img, end + QPoint(0, 5), 0, [](QRgb c) { return qRed(c) > 150 && qGreen(c) < 150; }));
  }
}

TEST_F(ChromPainterTest, BaselineSegmentsAreClippedAtTheViewEdges) {
  // View 2..6 minutes: the first segment (1..5 min) starts left of the view, the second (6.33..
  // 8.67 min) lies beyond it and is not drawn.
  View = ApplyView({Doc.get()}, TChromView{2, -0.1, 6, 1.5});
  TChromPaintOptions o;
  o.ShowData = o.ShowAxis = o.ShowPeaks = o.ShowHeader = false;
  const QImage img = Render(o, "clipped");
  int drawn = 0, red = 0;
  const int row = Pixel(200, 0.1).y();
  for (int x = Frame.Left + 1; x < Frame.Left + 40; ++x) drawn += img.pixelColor(x, row) != QColor(Qt::white);
  EXPECT_GT(drawn, 0);  // the segment reaches the left edge
  // Dotted: along the segment some pixels of its row are drawn and some are not.
  const QPoint a = Pixel(150, 0.1), b = Pixel(250, 0.1);
  int dots = 0;
  for (int x = a.x(); x <= b.x(); ++x) dots += img.pixelColor(x, a.y()) != QColor(Qt::white);
  EXPECT_GT(dots, (b.x() - a.x()) / 4);
  EXPECT_LT(dots, b.x() - a.x() + 1);
  for (int y = Frame.Top + 1; y < Frame.Bottom; ++y)
    for (int x = Frame.Left + 1; x < Frame.Right; ++x) red += Red(img.pixel(x, y));
  EXPECT_EQ(red, 0);
  // Its end at 5 minutes (inside) has its circle, the start at 1 minute none.
  EXPECT_TRUE(Near(img, Pixel(300, 0.1) + QPoint(0, 4), 0, [](QRgb c) { return qGray(c) < 160; }));
}

TEST_F(ChromPainterTest, TheYScaleCaptionAndTheTitlesAreDrawnWhereTheAxisListPutsThem) {
  // The smallest Y span a window shows is 1e-4; the largest Y shown decides the exponent.
  View = ApplyView({Doc.get()}, TChromView{0, -0.0001, 10, 0.000002});
  TChromPaintOptions o;
  o.ShowData = o.ShowPeaks = o.ShowBaseline = o.ShowHeader = false;
  o.SignalUnit = "mAU";
  const QImage img = Render(o, "exponent");
  TChromPainter painter(Caches);
  {
    QImage scratch(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&scratch);
    p.setFont(Font);
    painter.Paint(p, {Doc.get()}, View, Frame, o);
  }
  const QFontMetrics fm(Font);
  struct Row {
    const char* text;
    int angle;
  };
  // The scale caption says what it means; the titles carry their units (the window's narrow
  // margin puts the X title at the end of the label row).
  for (const Row& row : {Row{"×10⁻⁶", 0}, Row{"signal [mAU]", 90}, Row{"time [min]", 0}}) {
    SCOPED_TRACE(row.text);
    const TPlotRecord* found = nullptr;
    for (const TPlotRecord& r : painter.Axes().Records())
      if (r.Text == row.text) found = &r;
    EXPECT_TRUE(found != nullptr);
    if (!found) continue;
    EXPECT_EQ(found->Angle, row.angle);
    const int w = fm.horizontalAdvance(QString::fromStdString(row.text));
    const QRect box = row.angle == 0 ? QRect(found->X, found->Y, w, fm.height())
                                     : QRect(found->X, found->Y - w, fm.height(), w);
    EXPECT_TRUE(img.rect().contains(box));
    int dark = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) dark += Dark(img.pixel(x, y));
    EXPECT_GT(dark, 20);
    EXPECT_LE(box.right(), row.angle == 90 || found->Y < Frame.Top ? Frame.Left : Frame.Right);
  }
}

TEST_F(ChromPainterTest, LinesWithoutColourDifferAndPrintedTracesAreWide) {
  // A second line without a colour of its own beside the stored blue one.
  TDocBuilder b;
  std::vector<TChromPoint> flat, peak;
  for (int i = 0; i <= 1200; ++i) {
    flat.push_back({float(i * 0.5), 0.3f});
    peak.push_back({float(i * 0.5), float(Signal(i * 0.5))});
  }
  b.AddLine("UV", peak);
  b.AddLine("VIS", flat);
  Doc = std::make_unique<TAcqData>(b.Save(Path("two.VXF")), TDataFile::dmOpen);
  View = ApplyView({Doc.get()}, TChromView{0, -0.1, 10, 1.5});
  TChromPaintOptions o;
  o.ShowAxis = o.ShowPeaks = o.ShowBaseline = o.ShowHeader = false;
  const QImage screen = Render(o, "two-lines");
  const QPoint onFlat = Pixel(60, 0.3);
  EXPECT_EQ(screen.pixelColor(onFlat), TChromPainter::ToQColor(PaletteColor(1)));
  EXPECT_TRUE(Near(screen, Pixel(180, Signal(180)), 1, [](QRgb c) { return c == qRgb(0, 0, 0); }));
  // On screen one pixel wide; printed at 300 dpi at least 0.5 pt (3 pixels) wide.
  auto thickness = [&](const QImage& img) {
    int n = 0;
    for (int y = onFlat.y() - 8; y <= onFlat.y() + 8; ++y) n += img.pixelColor(onFlat.x(), y) != QColor(Qt::white);
    return n;
  };
  EXPECT_EQ(thickness(screen), 1);
  o.Printing = true;
  o.PrintDpi = 300;
  EXPECT_GE(TracePenWidth(o, 96), 3);
  EXPECT_GE(thickness(Render(o, "two-lines-printed")), 3);
}

TEST_F(ChromPainterTest, ATemplateShowsOnlyItsWord) {
  Doc->SaveAs(Path("run.VXT"));
  auto tpl = std::make_unique<TAcqData>(Path("run.VXT"), TDataFile::dmOpen);
  Doc = std::move(tpl);
  View = ApplyView({Doc.get()}, TChromView{0, -0.1, 10, 1.5});
  const QImage img = Render(TChromPaintOptions{}, "template");
  int blue = 0, dark = 0;
  const QPoint c((Frame.Left + Frame.Right) / 2, (Frame.Top + Frame.Bottom) / 2);
  for (int y = Frame.Top + 1; y < Frame.Bottom; ++y)
    for (int x = Frame.Left + 1; x < Frame.Right; ++x) blue += img.pixelColor(x, y) == kBlue;
  for (int y = c.y() - 12; y <= c.y() + 12; ++y)
    for (int x = c.x() - 60; x <= c.x() + 60; ++x) dark += Dark(img.pixel(x, y));
  EXPECT_EQ(blue, 0);
  EXPECT_GT(dark, 20);
}

TEST_F(ChromPainterTest, PrintingUsesPageSizedMarksAndDrawsIntoAPdf) {
  // On a 1000-pixel-wide page image with printing sizes: marks of width/90 pixels.
  TChromPaintOptions o;
  o.Printing = true;
  o.ShowAxis = o.ShowData = o.ShowBaseline = false;
  const QImage img = Render(o, "printing");
  const int mark = (Frame.Right - Frame.Left) / 90;
  ASSERT_GT(mark, 8);
  const QPoint base = Pixel(140, 0.1);
  EXPECT_TRUE(Dark(img.pixel(base + QPoint(0, mark - 1))));
  // Selected peaks are drawn one pixel wide when printing.
  const QPoint sel = Pixel(420, 0.1) + QPoint(0, 3);
  EXPECT_TRUE(Red(img.pixel(sel)));
  EXPECT_FALSE(Red(img.pixel(sel + QPoint(1, 0))) && Red(img.pixel(sel + QPoint(-1, 0))));
  // The same painter draws a PDF page.
  const char* shots = std::getenv("ELX_SCREENSHOTS");
  const QString pdf = QString::fromStdString(shots ? std::string(shots) + "/page.pdf" : Path("page.pdf"));
  {
    QPdfWriter w(pdf);
    w.setResolution(150);
    QPainter p(&w);
    QFont f = Font;
    f.setPointSize(9);
    p.setFont(f);
    const QFontMetrics fm(f, &w);
    const TPixelRect frame = PrintRect(fm.horizontalAdvance('M'), fm.height(), w.width(), w.height());
    ApplyView({Doc.get()}, View);
    TChromPainter painter(Caches);
    TChromPaintOptions po;
    po.Printing = true;
    po.Report = true;
    painter.Paint(p, {Doc.get()}, View, frame, po);
    EXPECT_GT(painter.Axes().Count(), 5);
  }
  EXPECT_GT(std::filesystem::file_size(pdf.toStdString()), 1000u);
}

}  // namespace
}  // namespace elx::test
