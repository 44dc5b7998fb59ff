// The axis builder: step rounding, ticks and labels, exponent captions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chromatogram/view/Plotting.h"
#include "tests/chromatogram/ChromFixture.h"

namespace elx::test {
namespace {

// Every character 6 pixels wide, text 10 pixels high.
class TFixedMetrics : public ITextMetrics {
 public:
  // Width counts the bytes of the string_view, so a caption with multi-byte UTF-8 characters such
  // as "×10²" measures wider than its visible glyphs; the tests measure with this same metric, so
  // their checks stay consistent.
  int TextWidth(std::string_view text) override { return 6 * int(text.size()); }
  int TextHeight() override { return 10; }
};

// Keeps only the pkText records, in the order the list holds them.
std::vector<TPlotRecord> Texts(const TPlotting& list) {
  std::vector<TPlotRecord> out;
  for (const TPlotRecord& r : list.Records())
    if (r.Kind == pkText) out.push_back(r);
  return out;
}

// Matches whole strings only, so "2.00" is not found inside "2.00000"; the decimal checks below
// rely on this.
bool HasText(const TPlotting& list, const std::string& text) {
  for (const TPlotRecord& r : Texts(list))
    if (r.Text == text) return true;
  return false;
}

class PlottingTest : public TChromFixture {};

// RoundUserPars takes the section count by reference and may change it, writes the rounded step
// into `step`, and returns the first tick. In the table, span 13 in 10 sections gives a raw step
// of 1.3, rounded up to 2, which leaves 6 sections.
TEST_F(PlottingTest, RoundUserParsPicksReadableSteps) {
  struct Row {
    const char* name;
    double first, span;
    int count;
    double step, firstTick;
    int sections;
  };
  const Row rows[] = {
      {"span 10 in 10 sections: step 1", 0, 10, 10, 1, 0, 10},
      {"span 30: step 5", 0, 30, 10, 5, 0, 6},
      {"span 13 (raw 1.3): step 2", 0, 13, 10, 2, 0, 6},
      {"first 3.7, step 1: first tick 4", 3.7, 10, 10, 1, 4, 10},
      {"raw step 7: next decade", 0, 70, 10, 10, 0, 7},
      {"count out of range becomes 10", 0, 10, 200, 1, 0, 10},
      {"negative start: ticks on the grid of the step's decade", -0.1, 2.1, 10, 0.2, -0.1, 10},
      {"fraction of a minute", 1.23, 0.5, 10, 0.05, 1.23, 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int count = row.count;
    double step = 0;
    // `count` starts as the wanted number of sections and comes back as the number the rounded
    // step gives.
    const double tick = RoundUserPars(row.first, row.span, count, step);
    EXPECT_DOUBLE_EQ(step, row.step);
    // The first tick is computed in floating point (for example -0.1 or 1.23), so it is compared
    // with a tolerance, not exactly.
    EXPECT_NEAR(tick, row.firstTick, 1e-12);
    EXPECT_EQ(count, row.sections);
  }
}

// Starting at 3.7 with step 1, the first tick is 4, and the log line reports that rounded value,
// not 3.7.
TEST_F(PlottingTest, RoundUserParsWritesItsLogLine) {
  int count = 10;
  double step = 0;
  RoundUserPars(3.7, 10, count, step);
  EXPECT_TRUE(Logged("RoundUserPars: UsrFrstSec:4 ViewSize:10 -> SecSize:1 SecCnt:10"));
}

TEST_F(PlottingTest, FrameTicksAndLabelsForARoundView) {
  TPlotting list;
  TFixedMetrics m;
  // From left 70 to right 1069 the frame spans 999 pixels, so 5 of 10 minutes falls at 70 + 499.5
  // = 569.5, which the mapping puts at 570.
  const TPixelRect frame{70, 20, 1069, 519};
  ASSERT_TRUE(CreateAxisPlotting(list, TChromView{0, 0, 10, 1}, frame, m));
  // The frame first: a move and four lines round the rectangle.
  ASSERT_GE(list.Count(), 5);
  EXPECT_EQ(list[0].Kind, pkMoveTo);
  EXPECT_EQ(list[0].X, 70);
  EXPECT_EQ(list[0].Y, 20);
  EXPECT_EQ(list[2].X, 1069);
  EXPECT_EQ(list[2].Y, 519);
  EXPECT_EQ(list[4].X, 70);
  EXPECT_EQ(list[4].Y, 20);
  // X labels 0..10 with no decimals (step 1), Y labels 0.00..1.00 (step 0.1).
  for (const char* t : {"0", "1", "5", "10", "0.00", "0.50", "1.00"}) EXPECT_TRUE(HasText(list, t)) << t;
  // The X tick of 5 minutes lies where ToScreen puts 5 minutes: halfway.
  int px, py;
  ViewToScreen(TChromView{0, 0, 10, 1}, 5, 0, frame, px, py);
  EXPECT_EQ(px, 570);
  // An X tick is a move to the frame's bottom edge followed by a line to the same X further down,
  // so ticks point out of the frame.
  bool tickAt5 = false;
  for (int i = 0; i + 1 < list.Count(); ++i)
    if (list[i].Kind == pkMoveTo && list[i].X == px && list[i].Y == frame.Bottom && list[i + 1].Kind == pkLineTo &&
        list[i + 1].X == px && list[i + 1].Y > frame.Bottom)
      tickAt5 = true;
  EXPECT_TRUE(tickAt5);
  // Replay follows the pen.
  list.Rewind();
  TPlotRecord r;
  ASSERT_TRUE(list.Next(r));
  ASSERT_TRUE(list.Next(r));
  EXPECT_EQ(list.PenX(), 1069);
  EXPECT_EQ(list.PenY(), 20);
}

// Exponents -4 and 3 get no caption, while -6, 2 and 4 do. The last row shows that the largest Y
// shown decides, not the largest magnitude.
TEST_F(PlottingTest, ScaleCaptions) {
  struct Row {
    const char* name;
    TChromView view;
    std::string caption;  // empty: none
  };
  const Row rows[] = {
      {"largest Y 0.0005 (exponent -4): none", {0, 0, 10, 0.0005}, ""},
      {"largest Y 0.000002 (exponent -6)", {0, 0, 10, 0.000002}, "×10⁻⁶"},
      {"largest Y 250 (exponent 2)", {0, 0, 10, 250}, "×10²"},
      {"largest X 5000 min (exponent 3): none", {0, 0, 5000, 1}, ""},
      {"largest X 50000 min (exponent 4)", {0, 0, 50000, 1}, "×10⁴"},
      {"the largest Y shown, not the widest: -0.0001..0.000002", {0, -0.0001, 10, 0.000002}, "×10⁻⁶"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TPlotting list;
    TFixedMetrics m;
    EXPECT_TRUE(CreateAxisPlotting(list, row.view, TPixelRect{70, 20, 1069, 519}, m));
    std::vector<TPlotRecord> captions;
    for (const TPlotRecord& r : Texts(list))
      if (r.Text.starts_with("×10") || r.Text.find("10E") != std::string::npos) captions.push_back(r);
    if (row.caption.empty()) {
      EXPECT_TRUE(captions.empty());
    } else {
      EXPECT_EQ(captions.size(), 1u);
      for (const TPlotRecord& c : captions) {
        EXPECT_EQ(c.Text, row.caption);
        // The caption is drawn level even when it belongs to the Y axis.
        EXPECT_EQ(c.Angle, 0);
      }
    }
  }
  // Exponents are written with superscript digits and a superscript minus.
  EXPECT_EQ(ScaleCaption(3), "×10³");
  EXPECT_EQ(ScaleCaption(-12), "×10⁻¹²");
}

TEST_F(PlottingTest, ScaledLabelsShowTheStepsPrecisionAndKeepClearOfTheCaption) {
  TPlotting list;
  TFixedMetrics m;
  // The frame top is 40 here, leaving room above the frame for the caption.
  const TPixelRect frame{70, 40, 1069, 519};
  ASSERT_TRUE(CreateAxisPlotting(list, TChromView{0, 0, 10, 250}, frame, m));
  // Y 0..250 in steps of 50: labels 0.50 .. 2.50 under "×10²", not 0.50000.
  EXPECT_TRUE(HasText(list, "2.00"));
  EXPECT_FALSE(HasText(list, "2.00000"));
  // Other plots ask for the decimals of the step alone: Y 0..6 in whole steps.
  TPlotting plain;
  ASSERT_TRUE(CreateAxisPlotting(plain, TChromView{0, 0, 10, 6}, frame, m, {"amount", "response", true, true}));
  EXPECT_TRUE(HasText(plain, "6"));
  EXPECT_FALSE(HasText(plain, "6.00000"));
  TPlotRecord caption;
  for (const TPlotRecord& r : Texts(list))
    if (r.Text == "×10²") caption = r;
  ASSERT_EQ(caption.Text, "×10²");
  // Above the frame, right-aligned to the labels' column, and no label overlaps it.
  EXPECT_LE(caption.Y + m.TextHeight(), frame.Top);
  EXPECT_LE(caption.X + m.TextWidth(caption.Text), frame.Left);
  // Each text left of the frame, other than the caption, must start below the caption's bottom
  // edge.
  for (const TPlotRecord& r : Texts(list)) {
    if (r.Text == caption.Text || r.X >= frame.Left) continue;
    SCOPED_TRACE(r.Text);
    EXPECT_GE(r.Y, caption.Y + m.TextHeight());
  }
}

TEST_F(PlottingTest, AxisTitlesWithTheirUnits) {
  const TPixelRect frame{70, 20, 1069, 519};
  TFixedMetrics m;
  // Returns the last matching record, or a default-constructed record when none matches, so a
  // missing title fails on its default fields.
  auto find = [](const TPlotting& list, const std::string& text) {
    TPlotRecord found;
    for (const TPlotRecord& r : Texts(list))
      if (r.Text == text) found = r;
    return found;
  };
  {
    TPlotting list;
    ASSERT_TRUE(CreateAxisPlotting(list, TChromView{0, 0, 10, 1}, frame, m, {"time [min]", "signal [mAU]", true}));
    // Below the X labels, centred; the Y title turned, left of the Y labels, centred.
    const TPlotRecord x = find(list, "time [min]");
    EXPECT_GT(x.Y, frame.Bottom + m.TextHeight());
    // Centres are compared within one pixel because of integer halving: (70 + 1069) / 2 = 569.
    EXPECT_NEAR(x.X + m.TextWidth(x.Text) / 2, (frame.Left + frame.Right) / 2, 1);
    const TPlotRecord y = find(list, "signal [mAU]");
    EXPECT_EQ(y.Angle, 90);
    // The Y title is turned 90 degrees, so its length along Y is its text width. The assertion
    // puts its middle at the frame's vertical centre, counting the width back from y.Y.
    EXPECT_NEAR(y.Y - m.TextWidth(y.Text) / 2, (frame.Top + frame.Bottom) / 2, 1);
    for (const TPlotRecord& r : Texts(list))
      if (r.Angle == 0 && r.X < frame.Left) {
        // The turned title occupies a column TextHeight wide, and level labels left of the frame
        // must begin right of that column.
        EXPECT_GE(r.X, y.X + m.TextHeight()) << r.Text;
      }
  }
  {
    // Where the margin below is narrow, the X title ends the label row and the labels keep clear.
    TPlotting list;
    // With the third option false, the X title sits on the label row instead of below it.
    ASSERT_TRUE(CreateAxisPlotting(list, TChromView{0, 0, 10, 1}, frame, m, {"time [min]", "signal", false}));
    const TPlotRecord x = find(list, "time [min]");
    EXPECT_EQ(x.X + m.TextWidth(x.Text), frame.Right);
    for (const TPlotRecord& r : Texts(list))
      if (r.Y == x.Y && r.Text != x.Text) {
        EXPECT_LT(r.X + m.TextWidth(r.Text), x.X) << r.Text;
      }
  }
}

// The largest Y is 2e-6, so ticks every 2e-7 are shown in units of 1e-6 as 0.20, 0.40 up to 2.00.
TEST_F(PlottingTest, ScaledLabelsUnderAnExponent) {
  TPlotting list;
  TFixedMetrics m;
  ASSERT_TRUE(CreateAxisPlotting(list, TChromView{0, 0, 10, 0.000002}, TPixelRect{70, 20, 1069, 519}, m));
  // Y ticks every 2e-7 shown in units of 1e-6, with the decimals of the scaled step (0.2).
  EXPECT_TRUE(HasText(list, "0.20"));
  EXPECT_TRUE(HasText(list, "2.00"));
  EXPECT_FALSE(HasText(list, "0.20000"));
}

TEST_F(PlottingTest, OverlappingLabelsAreLeftOut) {
  TPlotting list;
  TFixedMetrics m;
  // 100 pixels for ten X ticks of labels up to 18 pixels wide, and 60 pixels for ten Y ticks of
  // 10-pixel-high labels: some must go.
  const TPixelRect frame{70, 20, 169, 79};
  ASSERT_TRUE(CreateAxisPlotting(list, TChromView{0, 0, 100, 1}, frame, m));
  std::vector<TPlotRecord> xLabels, yLabels;
  int xTicks = 0, yTicks = 0;
  // Y ticks are moves left of the frame followed by a point on its left edge. Ten sections give 11
  // ticks on each axis, counting both ends.
  for (int i = 0; i + 1 < list.Count(); ++i) {
    if (list[i].Kind == pkMoveTo && list[i].Y == frame.Bottom && list[i + 1].Y > frame.Bottom) ++xTicks;
    if (list[i].Kind == pkMoveTo && list[i].X < frame.Left && list[i + 1].X == frame.Left) ++yTicks;
  }
  // Texts below the frame's bottom edge are X labels; all other texts count as Y labels.
  for (const TPlotRecord& r : Texts(list)) (r.Y > frame.Bottom ? xLabels : yLabels).push_back(r);
  EXPECT_EQ(xTicks, 11);
  EXPECT_EQ(yTicks, 11);
  ASSERT_FALSE(xLabels.empty());
  ASSERT_FALSE(yLabels.empty());
  EXPECT_LT(int(xLabels.size()), xTicks);
  EXPECT_LT(int(yLabels.size()), yTicks);
  // The first tick's label always stays; the rest never overlap their neighbour.
  EXPECT_EQ(xLabels.front().Text, "0");
  EXPECT_EQ(yLabels.front().Text, "0.00");
  for (size_t i = 1; i < xLabels.size(); ++i)
    EXPECT_GT(xLabels[i].X, xLabels[i - 1].X + m.TextWidth(xLabels[i - 1].Text));
  // Y labels run upward, so each one must end above the one before it.
  for (size_t i = 1; i < yLabels.size(); ++i) EXPECT_LE(yLabels[i].Y + m.TextHeight(), yLabels[i - 1].Y);
  // Labels stay inside the frame's width.
  for (const TPlotRecord& r : xLabels) {
    EXPECT_GE(r.X, frame.Left);
    EXPECT_LE(r.X + m.TextWidth(r.Text), frame.Right);
  }
}

TEST_F(PlottingTest, ASpanThatIsNotPositiveGivesTheMessageAndNoAxes) {
  struct Row {
    const char* name;
    TChromView view;
  };
  const Row rows[] = {
      {"empty X span", {5, 0, 5, 1}},
      {"reversed Y", {0, 1, 10, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The error prompt is registered as expected before the call that raises it.
    Expect(TPromptKind::Error, "Incorrect graph. parameters (in CreateAxisPlotting)");
    TPlotting list;
    // The list is seeded with a record so that a count of 0 afterwards shows the failing call
    // emptied it.
    list.MoveTo(1, 1);
    TFixedMetrics m;
    EXPECT_FALSE(CreateAxisPlotting(list, row.view, TPixelRect{70, 20, 1069, 519}, m));
    EXPECT_EQ(list.Count(), 0);
  }
}

TEST_F(PlottingTest, ViewMappingMatchesTheDocumentsMapping) {
  TDocBuilder b;
  b.AddLine("L0", Ramp(5));
  TAcqData doc(b.Save(Path("map.VXF")), TDataFile::dmOpen);
  const TChromView view{0.5, -0.25, 7.25, 3.5};  // edges exact in single precision
  // The document's limits are in seconds, so the view's minutes are multiplied by 60.
  doc.SetViewLimits(view.MinX * 60, view.MinY, view.MaxX * 60, view.MaxY);
  const TPixelRect frame{71, 23, 900, 480};
  // Some values lie outside the view (0.25 and 8.0 in X, -1.0 and 4.0 in Y), so the return codes
  // for off-view points are compared too.
  const double xs[] = {0.25, 0.5, 1.0, 3.333, 7.25, 8.0};
  const double ys[] = {-1.0, -0.25, 0.0, 1.75, 3.5, 4.0};
  for (double x : xs)
    for (double y : ys) {
      int ax, ay, bx, by;
      const int a = ViewToScreen(view, x, y, frame, ax, ay);
      // The document takes time in seconds as float, so the same conversion is applied to each
      // point.
      const int c = doc.ToScreen(TChromPoint{float(x * 60), float(y)}, frame, bx, by);
      EXPECT_EQ(a, c) << x << "," << y;
      EXPECT_EQ(ax, bx) << x << "," << y;
      EXPECT_EQ(ay, by) << x << "," << y;
    }
}

// The unit is read from parentheses or square brackets, and a blank after the brackets is allowed.
// The result is empty if the units differ, if any line has no unit, if the brackets are empty, or
// if there are no lines.
TEST(SignalUnit, TheUnitTheLinesShownHaveInCommon) {
  struct {
    const char* Name;
    std::vector<std::string> Lines;
    std::string Unit;
  } rows[] = {
      {"one line in brackets", {"Detector A (uRIU)"}, "uRIU"},
      {"square brackets, a blank after", {"UV [mAU] "}, "mAU"},
      {"two lines of one unit", {"UV (mAU)", "VIS (mAU)"}, "mAU"},
      {"two units", {"UV (mAU)", "FLD (LU)"}, ""},
      {"a line without unit", {"UV (mAU)", "VIS"}, ""},
      {"empty brackets", {"UV ()"}, ""},
      {"no line", {}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(CommonSignalUnit(row.Lines), row.Unit);
  }
}

}  // namespace
}  // namespace elx::test
