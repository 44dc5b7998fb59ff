// The view rules of the chromatogram window: taking, fitting, union, applying, rectangles,
// zoom history and sub-views, colours and the popup menu.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chromatogram/view/ChromView.h"
#include "tests/chromatogram/ChromFixture.h"

namespace elx::test {
namespace {

// Checks all four sides of a view with one shared tolerance, so a single call reports every side
// that differs.
void ExpectView(const TChromView& v, double minX, double minY, double maxX, double maxY, double tol = 1e-6) {
  EXPECT_NEAR(v.MinX, minX, tol);
  EXPECT_NEAR(v.MinY, minY, tol);
  EXPECT_NEAR(v.MaxX, maxX, tol);
  EXPECT_NEAR(v.MaxY, maxY, tol);
}

// Points from (x0, y0) to (x1, y1) in n steps, X in seconds.
std::vector<TChromPoint> Line(double x0, double y0, double x1, double y1, int n = 11) {
  // Evenly spaced points that include both ends: with n = 11, t steps by 0.1. n must be at least
  // 2, since n - 1 is the divisor.
  std::vector<TChromPoint> pts;
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / (n - 1);
    pts.push_back({float(x0 + (x1 - x0) * t), float(y0 + (y1 - y0) * t)});
  }
  return pts;
}

class ChromViewTest : public TChromFixture {
 protected:
  // With no points the file holds no line at all; the fitting test relies on this to get reset
  // extents.
  std::unique_ptr<TAcqData> Doc(const std::string& name, const std::vector<TChromPoint>& pts) {
    TDocBuilder b;
    if (!pts.empty()) b.AddLine("L0", pts);
    return std::make_unique<TAcqData>(b.Save(Path(name)), TDataFile::dmOpen);
  }
  // Reuses the view-limits record when one exists, so repeated SetLimits calls on one document
  // overwrite a single record.
  static TVXObj& Limits(TAcqData& doc) {
    TVXObj* vl = doc.View().FindChild(VXVLID);
    return vl ? *vl : *doc.View().Add(VXVLID);
  }
  static void SetLimits(TAcqData& doc, bool fixed, float minX, float minY, float maxX, float maxY) {
    TVXObj& vl = Limits(doc);
    Set(vl, TVXVLObj::FixedView, fixed);
    Set(vl, TVXVLObj::MinX, minX);
    Set(vl, TVXVLObj::MinY, minY);
    Set(vl, TVXVLObj::MaxX, maxX);
    Set(vl, TVXVLObj::MaxY, maxY);
  }
};

TEST_F(ChromViewTest, TakingTheViewFromTheDocument) {
  // Data from 1 to 10 minutes, Y from 1 to 3.
  auto doc = Doc("stored.VXF", Line(60, 1, 600, 3));
  const float inf = std::numeric_limits<float>::infinity();
  struct Row {
    const char* name;
    int mode;
    bool reload, fixed;
    float minX, minY, maxX, maxY;
    TChromView expected;
  };
  // The fitted rows come from data at 1..10 minutes and Y 1..3. X max is 10 + 5 % of the 9-minute
  // range = 10.45. Y is 1 - 0.1 × 2 = 0.8 up to 1 + 1.2 × 2 = 3.4.
  const Row rows[] = {
      {"stored, not fixed: fitted to the data", TDataFile::dmOpen, false, false, 2, 0, 5, 1, {1, 0.8, 10.45, 3.4}},
      {"stored read-only, not fixed: fitted", TDataFile::dmReadOnly, false, false, 2, 0, 5, 1, {1, 0.8, 10.45, 3.4}},
      {"stored, fixed: the record", TDataFile::dmOpen, false, true, 2, 0, 5, 1, {2, 0, 5, 1}},
      {"stored, reloaded after an edit: the record", TDataFile::dmOpen, true, false, 2, 0, 5, 1, {2, 0, 5, 1}},
      {"new acquisition, MaxX 0: built-in view", TDataFile::dmNew, false, false, 2, 0, 0, 1, {0, -0.1, 20, 2}},
      {"new acquisition with MaxX: the record", TDataFile::dmNew, false, false, 2, 0, 5, 1, {2, 0, 5, 1}},
      {"new acquisition reloaded with MaxX 0", TDataFile::dmNew, true, false, 0, 0, 0, 1, {0, 0, 1.0 / 600, 1}},
      {"maximum Y not finite: Y -0.1..2", TDataFile::dmOpen, false, true, 2, 0, 5, inf, {2, -0.1, 5, 2}},
      {"maximum X beyond 3.4e36: X 0..20", TDataFile::dmOpen, false, true, 2, 0, 3.4e37f, 1, {0, 0, 20, 1}},
      {"maximum X not a number: X 0..20", TDataFile::dmNew, false, false, 2, 0, std::nanf(""), 1, {0, 0, 20, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row rewrites the limits of the same document before taking the view, so rows do not
    // depend on each other's order.
    SetLimits(*doc, row.fixed, row.minX, row.minY, row.maxX, row.maxY);
    TChromView v = TakeView(*doc, row.mode, row.reload);
    if (row.reload && row.maxX == 0) v = ApplyViewSpans(v);  // a zero span is raised on applying
    ExpectView(v, row.expected.MinX, row.expected.MinY, row.expected.MaxX, row.expected.MaxY, 1e-5);
  }
}

TEST_F(ChromViewTest, FittingFallsBackWithoutUsableExtents) {
  // No points at all: the extents stay reset, so X 0..1200 s and then the Y fall-back.
  auto empty = Doc("empty.VXF", {});
  const TChromView v = TakeView(*empty, TDataFile::dmOpen, false);
  // X falls back to 0..20 minutes, then gets the usual 5 % on top, giving 21.
  ExpectView(v, 0, -0.1, 20 + 0.05 * 20, 2);
  // Only some sides: the others keep their values.
  auto doc = Doc("data.VXF", Line(60, 1, 600, 3));
  // Only the maximum X is fitted, with its 5 % taken from the kept MinX: 10 + 0.05 × (10 - 0.5) =
  // 10.475.
  ExpectView(FitView(*doc, TChromView{0.5, -1, 30, 7}, fsMaxX), 0.5, -1, 10 + 0.05 * 9.5, 7);
  // Only Y is fitted: 0.8..3.4 from the data's 1..3, while X keeps 0.5..30.
  ExpectView(FitView(*doc, TChromView{0.5, -1, 30, 7}, fsMinY | fsMaxY), 0.5, 0.8, 30, 3.4);
  // Data at negative times only: the maximum X is not above 0.
  auto before = Doc("before.VXF", Line(-120, 0, -60, 1));
  // The data ends at -1 minute, so X falls back to 0..20 plus 5 % = 21, and the Y sides, not asked
  // for, stay 0.
  ExpectView(FitView(*before, TChromView{}, fsMinX | fsMaxX), 0, 0, 21, 0);
}

TEST_F(ChromViewTest, ApplyingRaisesSpansAndSetsEveryDocument) {
  auto a = Doc("a.VXF", Line(0, 0, 60, 1));
  auto b = Doc("b.VXF", Line(0, 0, 120, 2));
  // Both spans are zero: X is raised by 1/600 minute (0.1 s) and Y by 1e-4.
  const TChromView applied = ApplyView({a.get(), b.get()}, TChromView{1, 0.5, 1, 0.5});
  ExpectView(applied, 1, 0.5, 1 + 1.0 / 600, 0.5 + 1e-4, 1e-12);
  for (TAcqData* d : {a.get(), b.get()}) {
    // The documents' view limits are in seconds: 1 minute gives 60, and 1 + 1/600 minute gives
    // 60.1.
    EXPECT_DOUBLE_EQ(d->ViewLimits().MinX, 60);
    EXPECT_NEAR(d->ViewLimits().MaxX, 60.1, 1e-9);
    EXPECT_NEAR(d->ViewLimits().MaxY, 0.5001, 1e-12);
    // The data limits come out the same for both documents whatever their points: X 0..1200 s and
    // Y ±8.5e37.
    EXPECT_DOUBLE_EQ(d->DataLimits().MinX, 0);
    EXPECT_DOUBLE_EQ(d->DataLimits().MaxX, 1200);
    EXPECT_DOUBLE_EQ(d->DataLimits().MinY, -8.5e37);
    EXPECT_DOUBLE_EQ(d->DataLimits().MaxY, 8.5e37);
    // The view limits record holds the minutes.
    EXPECT_NEAR(Get(Limits(*d), TVXVLObj::MaxX), 1 + 1.0 / 600, 1e-6);
  }
  // Spans that are wide enough stay.
  ExpectView(ApplyViewSpans(TChromView{0, -0.1, 20, 2}), 0, -0.1, 20, 2, 0);
}

TEST_F(ChromViewTest, UnionWidensOncePerDocument) {
  // Y extents 0..1 and 0..2 (X 0..1 and 0..2 minutes).
  auto a = Doc("a.VXF", Line(0, 0, 60, 1));
  auto b = Doc("b.VXF", Line(0, 0, 120, 2));
  // The first alone: Y -0.1..1.2, X up by 5 %.
  ExpectView(UnionView({a.get()}), 0, -0.1, 1.05, 1.2);
  // Both: before the second widening Y -0.1..2, after it -0.31..2.42; X 0..2.1 widened again.
  ExpectView(UnionView({a.get(), b.get()}), 0, -0.31, 2 + 0.05 * 2, 2.42);
  // The order matters only through the widening.
  ExpectView(UnionView({b.get(), a.get()}), 0, -0.2 - 0.1 * 2.6, 2.1 + 0.05 * 2.1, -0.2 + 1.2 * 2.6);
  // No documents give the built-in view of 0..20 minutes and -0.1..2.
  ExpectView(UnionView({}), 0, -0.1, 20, 2);
}

TEST_F(ChromViewTest, PlotAndPrintRectangles) {
  const TPixelRect plot = PlotRect(10, 16, 800, 600);
  EXPECT_EQ(plot.Left, 70);
  EXPECT_EQ(plot.Top, 32);
  EXPECT_EQ(plot.Right, 789);
  EXPECT_EQ(plot.Bottom, 567);
  const TPixelRect print = PrintRect(50, 80, 4000, 3000);
  EXPECT_EQ(print.Left, 1000);
  EXPECT_EQ(print.Top, 320);
  EXPECT_EQ(print.Right, 3499);
  EXPECT_EQ(print.Bottom, 2359);
}

TEST_F(ChromViewTest, ZoomHistoryGivesBackTheViewsInReverse) {
  TZoomHistory h;
  TChromView v{9, 9, 9, 9};
  EXPECT_TRUE(h.Empty());
  // Popping an empty history fails and leaves the passed view untouched.
  EXPECT_FALSE(h.Pop(v));
  EXPECT_EQ(v, (TChromView{9, 9, 9, 9}));
  // Three zooms and a pan: four presses bring back the first view; no limit on the depth.
  const TChromView first{0, 0, 20, 2};
  h.Push(first);
  h.Push({1, 0, 10, 1});
  h.Push({2, 0, 8, 1});
  h.Push({3, 0, 6, 1});
  // A hundred more pushes on top show that the history has no depth limit and returns views
  // last-in, first-out.
  for (int i = 0; i < 100; ++i) h.Push({double(i), 0, double(i + 1), 1});
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(h.Pop(v));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(h.Pop(v));
  EXPECT_EQ(v, first);
  EXPECT_TRUE(h.Empty());
}

TEST_F(ChromViewTest, SubViewFromTwoCorners) {
  auto doc = Doc("zoom.VXF", Line(0, 0, 600, 1));
  // View 0..10 minutes, 0..1 on a frame of 1000 x 500 pixels: one pixel is 0.6 s and 0.002.
  const TPixelRect frame{0, 0, 999, 499};
  ApplyView({doc.get()}, TChromView{0, 0, 10, 1});
  struct Row {
    const char* name;
    TScreenPoint c1, c2;
    bool changed;
    TChromView view;
  };
  // Worked, first row: x 200 and 600 are 2 and 6 minutes. y 100 and 300 are 1 - 0.2 = 0.8 and 1 -
  // 0.6 = 0.4. A row under 0.001 s wide or under 1e-4 high leaves the view unchanged.
  const Row rows[] = {
      {"a zoom rectangle, corners in any order", {600, 100}, {200, 300}, true, {2, 0.4, 6, 0.8}},
      {"narrower than 0.001 s: nothing", {200, 100}, {200, 300}, false, {}},
      {"lower than 1e-4: nothing", {200, 100}, {600, 100}, false, {}},
      // A pan by 100 pixels to the left: the plot rectangle shifted, right corner beyond the plot.
      {"a pan reaching beyond the plot", {100, 0}, {1099, 499}, true, {1, 0.002, 10.99, 1}},
      {"a pan before the start", {-100, 0}, {899, 499}, true, {-1, 0.002, 8.99, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const SetSubViewResult r = SubView(*doc, frame, row.c1, row.c2);
    EXPECT_TRUE(r.Converted);
    EXPECT_EQ(r.Changed, row.changed);
    if (row.changed) {
      ExpectView(r.View, row.view.MinX, row.view.MinY, row.view.MaxX, row.view.MaxY, 1e-5);
      EXPECT_TRUE(r.LogText.starts_with("SetSubView: "));
    }
  }
  // The log lists c1 then c2 as given, before the corners are ordered into the view.
  EXPECT_TRUE(Logged("SetSubView: 6.000,0.80000 -> 2.000,0.40000"));
  // A frame without width cannot convert: nothing happens.
  const SetSubViewResult none = SubView(*doc, TPixelRect{5, 0, 5, 499}, {0, 0}, {10, 10});
  EXPECT_FALSE(none.Converted);
  EXPECT_FALSE(none.Changed);
}

TEST_F(ChromViewTest, OverlayColoursComeFromTheColourBlindSafePalette) {
  EXPECT_EQ(OverlayColor(0), (TRgb{0, 0, 0}));
  EXPECT_EQ(OverlayColor(1), (TRgb{0, 114, 178}));
  EXPECT_EQ(OverlayColor(2), (TRgb{230, 159, 0}));
  // Overlay colours repeat every eight documents. The second argument gives the selection's red
  // whatever the index.
  EXPECT_EQ(OverlayColor(8), OverlayColor(0));
  EXPECT_EQ(OverlayColor(3, true), (TRgb{255, 0, 0}));
  // Eight distinct colours, none of them the selection's red nor too light to see on white.
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const TRgb c = PaletteColor(i);
    EXPECT_NE(c, (TRgb{255, 0, 0}));
    // The weighted brightness, 0.299 R + 0.587 G + 0.114 B, must stay below 200 of 255 so a line
    // shows on a white background.
    EXPECT_LT(0.299 * c.R + 0.587 * c.G + 0.114 * c.B, 200);
    for (int j = 0; j < i; ++j) EXPECT_NE(c, PaletteColor(j));
  }
  // Stored colours are 0x00BBGGRR; system colour values draw black.
  EXPECT_EQ(ColorFromRef(0x00FF0000), (TRgb{0, 0, 255}));
  EXPECT_EQ(ColorFromRef(0x000080FF), (TRgb{255, 128, 0}));
  // A value with the top bit set is not read as RGB; it draws black.
  EXPECT_EQ(ColorFromRef(int32_t(0x80000005)), (TRgb{0, 0, 0}));
}

TEST_F(ChromViewTest, LinesWithoutAColourTakeFreePaletteColoursAndStoredOnesStay) {
  // R 0, G 114, B 178 is palette colour 1, packed with red in the low byte.
  const int32_t blue = 0x00B27200;  // the palette's blue, stored as 0x00BBGGRR
  const int32_t red = 0x000000FF;
  struct Row {
    const char* name;
    std::vector<int32_t> stored;
    std::vector<TRgb> drawn;
  };
  // A stored red is not a palette colour, so the uncoloured line still gets colour 0. A stored
  // palette blue takes colour 1 out of the free set, so the others get 0 and 2.
  const Row rows[] = {
      {"one line without colour: black", {0}, {PaletteColor(0)}},
      {"two lines without colour: black and blue", {0, 0}, {PaletteColor(0), PaletteColor(1)}},
      {"a stored colour is kept", {red, 0}, {{255, 0, 0}, PaletteColor(0)}},
      {"a palette colour a line stores is not given to another", {0, blue, 0},
       {PaletteColor(0), PaletteColor(1), PaletteColor(2)}},
      {"overlaid documents of one uncoloured line each", {0, 0, 0},
       {PaletteColor(0), PaletteColor(1), PaletteColor(2)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(LineColors(row.stored), row.drawn);
  }
  // More uncoloured lines than colours: the palette goes round, every line gets one.
  EXPECT_EQ(LineColors(std::vector<int32_t>(10, 0)).size(), 10u);
}

TEST_F(ChromViewTest, PopupMenuVisibility) {
  using S = TAcqRunState;
  struct Row {
    const char* name;
    TPopupContext c;
    bool runStop;
    const char* runStopCaption;
    bool suspend;
    const char* suspendCaption;
    bool assign, plates, insertPoint, responses, amounts, log;
  };
  // The document flag defaults to true, so only the last row describes a window without a
  // document.
  auto ctx = [](bool own, S st, bool peak, int mode, bool cal, bool debug, bool user, bool doc = true) {
    TPopupContext c;
    c.HasDocument = doc;
    c.OwnAcquisition = own;
    c.AcqState = st;
    c.PeakUnderPointer = peak;
    c.Mode = mode;
    c.CalibrationStandard = cal;
    c.DebugToolsAllowed = debug;
    c.UserMode = user;
    return c;
  };
  // As the rows show: Run/Stop appears only for an own acquisition and reads &Stop once it is no
  // longer stopped. Suspend appears only while running or suspended. Assign needs a peak and no
  // own acquisition. The log needs debug tools outside user mode. Amounts need only a document.
  const Row rows[] = {
      {"stored document, no peak", ctx(false, S::Stopped, false, 0, false, false, true), false, "&Run", false, "S&uspend",
       false, false, false, false, true, false},
      {"stored document, peak under the pointer", ctx(false, S::Stopped, true, 0, false, false, true), false, "&Run",
       false, "S&uspend", true, true, false, false, true, false},
      {"own acquisition stopped", ctx(true, S::Stopped, true, 0, false, false, true), true, "&Run", false, "S&uspend",
       false, true, false, false, true, false},
      {"own acquisition waiting for the mark", ctx(true, S::WaitingForMark, false, 0, false, false, true), true, "&Stop",
       false, "S&uspend", false, false, false, false, true, false},
      {"own acquisition running", ctx(true, S::Running, false, 0, false, false, true), true, "&Stop", true, "S&uspend",
       false, false, false, false, true, false},
      {"own acquisition suspended", ctx(true, S::Suspended, false, 0, false, false, true), true, "&Stop", true, "R&esume",
       false, false, false, false, true, false},
      {"mode 1 offers the insert point", ctx(false, S::Stopped, false, 1, false, false, true), false, "&Run", false,
       "S&uspend", false, false, true, false, true, false},
      {"calibration standard", ctx(false, S::Stopped, false, 3, true, false, true), false, "&Run", false, "S&uspend",
       false, false, false, true, true, false},
      {"debug tools in set-up mode", ctx(false, S::Stopped, false, 0, false, true, false), false, "&Run", false,
       "S&uspend", false, false, false, false, true, true},
      {"debug tools in user mode", ctx(false, S::Stopped, false, 0, false, true, true), false, "&Run", false, "S&uspend",
       false, false, false, false, true, false},
      {"set-up mode without debug tools", ctx(false, S::Stopped, false, 0, false, false, false), false, "&Run", false,
       "S&uspend", false, false, false, false, true, false},
      {"no document", ctx(false, S::Stopped, false, 0, true, false, true, false), false, "&Run", false, "S&uspend", false,
       false, false, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TPopupState s = PopupVisibility(row.c);
    EXPECT_EQ(s.RunStopVisible, row.runStop);
    // A caption is compared only when its item is shown; hidden items' captions are not checked.
    if (s.RunStopVisible) {
      EXPECT_EQ(s.RunStopCaption, row.runStopCaption);
    }
    EXPECT_EQ(s.SuspendVisible, row.suspend);
    if (s.SuspendVisible) {
      EXPECT_EQ(s.SuspendCaption, row.suspendCaption);
    }
    EXPECT_EQ(s.AssignPeakVisible, row.assign);
    EXPECT_EQ(s.TheoreticalPlatesVisible, row.plates);
    EXPECT_EQ(s.BaselineInsertPointVisible, row.insertPoint);
    EXPECT_EQ(s.CalcResponsesVisible, row.responses);
    EXPECT_EQ(s.CalcAmountsVisible, row.amounts);
    EXPECT_EQ(s.LogVisible, row.log);
    // No row makes the overlay or the method filter item visible through this function.
    EXPECT_FALSE(s.OverlayVisible);
    EXPECT_FALSE(s.MethodFilterVisible);
  }
}

}  // namespace
}  // namespace elx::test
