// One line's evaluation as a plain function: no document, no records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "chromatogram/Baseline.h"
#include "chromatogram/Evaluation.h"
#include "tests/chromatogram/Traces.h"

namespace elx {
namespace {

using test::GaussLine;

// Settings shared by the fixture and the NearestMethodPeak test. DefDataName "A" is what lets a
// method peak with an empty line name count as a peak on line "A".
TEvalParams Params() {
  TEvalParams p;
  p.BaseMinInterval = 20;
  p.BaseMaxDiff = 0.005;
  p.MinPeakWidth = 10;
  p.MinPeakHeight = 0.01;
  p.DefDataName = "A";
  return p;
}

// Two peaks on a raised baseline: at 200 s (height 1) and at 400 s (height 0.5).
class EvaluateLineTest : public ::testing::Test {
 protected:
  // The trace has 10 points per second (the ClassifyBaseline test below reads index 3000 as 300 s)
  // and a flat baseline of 0.1, which the BaseY checks expect.
  std::vector<TChromPoint> Pts = GaussLine(600, 10, {{200, 4, 1}, {400, 5, 0.5}}, 0.1);
  TEvalParams P = Params();

  // P is read on every call, so a test that changes a field of P, such as NoUnknownPeaks, changes
  // every later Run in that test.
  TLineEvaluation Run(const std::string& name, bool isDefault, const std::vector<TMethodPeakSpec>& methodPeaks,
                      const std::vector<TExcludedRange>& excluded = {}) {
    return EvaluateLine({Pts, name, isDefault}, P, methodPeaks, excluded);
  }
};

// The method peak at 199 s with a window of 20 is 1 s from the peak at 200 s and 201 s from the
// one at 400 s.
TEST_F(EvaluateLineTest, FindsNamesAndMeasuresThePeaks) {
  const TLineEvaluation ev = Run("A", true, {{199, 20, "A"}});
  ASSERT_EQ(ev.Segments.size(), 2u);
  ASSERT_EQ(ev.Peaks.size(), 2u);
  for (const TFoundPeak& p : ev.Peaks) {
    SCOPED_TRACE(::testing::Message() << "peak at " << p.X);
    // The checks run in a lambda so that a failed ASSERT on an index ends only this peak's checks.
    // This also keeps the Pts lookups below from reading out of range.
    [&] {
      EXPECT_EQ(p.DataName, "A");
      // Ends on data points, the baseline under them from the segment.
      ASSERT_GE(p.Index1, 0);
      ASSERT_LT(p.Index2, int32_t(Pts.size()));
      EXPECT_EQ(p.X1, Pts[size_t(p.Index1)].X);
      EXPECT_EQ(p.X2, Pts[size_t(p.Index2)].X);
      EXPECT_NEAR(p.BaseY1, 0.1, 1e-3);
      EXPECT_NEAR(p.BaseY2, 0.1, 1e-3);
      EXPECT_EQ(p.Width, p.X2 - p.X1);
    }();
  }
  EXPECT_EQ(ev.Peaks[0].X, 200);
  EXPECT_NEAR(*ev.Peaks[0].Height, 1, 1e-3);
  // A Gaussian's area is height·σ·√(2π): 1·4·2.5066 ≈ 10.03. The extra factor of 10 matches the
  // trace's 10 points per second, and the tolerance is 1 %.
  EXPECT_NEAR(ev.Peaks[0].AreaSize, 4 * std::sqrt(2 * M_PI) * 10, 0.01 * ev.Peaks[0].AreaSize);
  EXPECT_EQ(ev.Peaks[0].MethodPeak, 0);  // named by the method peak 1 s away
  EXPECT_EQ(ev.Peaks[1].X, 400);
  EXPECT_NEAR(*ev.Peaks[1].Height, 0.5, 1e-3);
  // 400 s lies 201 s from the only method peak, far outside its window, so the peak stays unnamed.
  EXPECT_EQ(ev.Peaks[1].MethodPeak, -1);
}

TEST_F(EvaluateLineTest, WhichPeaksStayOnWhichLine) {
  const std::vector<TMethodPeakSpec> table = {{200, 20, "A"}, {400, 20, "B"}};
  struct {
    const char* Name;
    std::string Line;
    bool Default, NoUnknown;
    std::vector<TMethodPeakSpec> Table;
    std::vector<float> Peaks;
  } rows[] = {
      {"default line keeps unknown peaks", "A", true, false, {{200, 20, "A"}}, {200, 400}},
      {"only known peaks on the default line", "A", true, true, {{200, 20, "A"}}, {200}},
      {"a region of another line's peak goes on the default line", "A", true, false, table, {200}},
      {"other lines keep only their own known peaks", "B", false, false, table, {400}},
      {"other lines without a peak table keep nothing", "B", false, false, {}, {}},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.Name);
    // Set on every row because P is a fixture member that all rows share.
    P.NoUnknownPeaks = r.NoUnknown;
    const TLineEvaluation ev = Run(r.Line, r.Default, r.Table);
    std::vector<float> xs;
    for (const TFoundPeak& p : ev.Peaks) xs.push_back(p.X);
    EXPECT_EQ(xs, r.Peaks);
    // Segments carry the evaluated line's name even when no peak is kept, as on line B without a
    // table.
    for (const TBaselineSegment& s : ev.Segments) EXPECT_EQ(s.DataName, r.Line);
  }
}

// A run without exclusions gives the reference segment. Each row then places an excluded range
// against that segment's ends.
TEST_F(EvaluateLineTest, ExcludedRangesCutSplitOrRemoveASegment) {
  const TLineEvaluation whole = Run("A", true, {});
  ASSERT_EQ(whole.Segments.size(), 2u);
  const TBaselineSegment s = whole.Segments[0];  // around the peak at 200 s
  ASSERT_LT(s.X1, 180);
  ASSERT_GT(s.X2, 220);
  // A segment that is cut is snapped onto data points at both ends.
  const float x1 = FindPoint(Pts, s.X1).X, x2 = FindPoint(Pts, s.X2).X;
  struct {
    const char* Name;
    TExcludedRange Range;
    std::vector<std::pair<float, float>> Ends;
  } rows[] = {
      {"a range over the end cuts the end", {210, 300}, {{x1, 210}}},
      {"a range over the start cuts the start", {100, 190}, {{190, x2}}},
      {"a range inside splits the segment", {195, 205}, {{x1, 195}, {205, x2}}},
      {"a range over all of it removes it", {100, 300}, {}},
      {"a range beside it changes nothing", {s.X2, 300}, {{s.X1, s.X2}}},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.Name);
    const TLineEvaluation ev = Run("A", true, {}, {r.Range});
    std::vector<std::pair<float, float>> ends;
    for (const TBaselineSegment& seg : ev.Segments)
      if (seg.X2 < 300) ends.emplace_back(seg.X1, seg.X2);
    EXPECT_EQ(ends, r.Ends);
    for (const TBaselineSegment& seg : ev.Segments) EXPECT_EQ(seg.DataName, "A");  // pieces too
    // Guarded because the row that removes the segment leaves no piece before 300 s.
    if (!ev.Segments.empty() && ev.Segments[0].X2 < 300) {
      EXPECT_EQ(ev.Segments[0].X, s.X);  // the middle as made
    }
  }
}

// Each row gives the expected point's values and index. Past the last point, the last point's
// values come back with Index 3, which is the vector's size. An empty vector gives Index -1.
TEST(FindPoint, FirstPointNotBeforeTheTimeAndOnePastTheEndBeyondIt) {
  const std::vector<TChromPoint> pts = {{0, 5}, {1, 6}, {2, 7}};
  struct {
    const char* Name;
    double X;
    TIndexedPoint Expected;
  } rows[] = {
      {"before the first", -3, {0, 5, 0}},    {"on a point", 1, {1, 6, 1}},
      {"between points", 1.5, {2, 7, 2}},      {"on the last", 2, {2, 7, 2}},
      {"beyond the last", 9, {2, 7, 3}},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.Name);
    const TIndexedPoint p = FindPoint(pts, r.X);
    EXPECT_EQ(p.X, r.Expected.X);
    EXPECT_EQ(p.Y, r.Expected.Y);
    EXPECT_EQ(p.Index, r.Expected.Index);
  }
  EXPECT_EQ(FindPoint({}, 1).Index, -1);
}

// Checks are at index 1000 (100 s), 2950 (295 s, one σ before the apex) and 5000 (500 s). Every
// region must lie within 50 s of the apex.
TEST(ClassifyBaseline, AMinimumIntervalOfZeroOrLessStillClassifies) {
  // Ten-point windows without smoothing: quiet signal is baseline, the peak is not.
  const auto pts = GaussLine(600, 10, {{300, 5, 1}}, 0.1);
  for (double bmi : {0.0, -5.0}) {
    SCOPED_TRACE(bmi);
    const auto flags = ClassifyBaseline(pts, bmi, 0.005);
    EXPECT_EQ(flags[1000], 1);
    EXPECT_EQ(flags[3000 - 50], 0);  // the flank of the peak
    EXPECT_EQ(flags[5000], 1);
    const auto regions = PeakRegions(pts, flags, bmi);
    EXPECT_FALSE(regions.empty());
    for (const TPeakRegion& r : regions) {
      EXPECT_GT(r.X1, 250);
      EXPECT_LT(r.X2, 350);
    }
  }
}

// The method peaks are 100 s (window 10, line A), 104 s (window 0, no name) and 103 s (window 40,
// line B). At 108.5 s, peak 1 is 4.5 s away, within half of the minimum peak width of 10. At 102
// s, peaks 0 and 1 are both 2 s away. At 120 s, only peak 2's half window (20 s) reaches 17 s, and
// it counts only when the line is not required.
TEST(NearestMethodPeak, NearestWithinItsHalfWindowOnTheLine) {
  TEvalParams p = Params();
  const std::vector<TMethodPeakSpec> table = {{100, 10, "A"}, {104, 0, ""}, {103, 40, "B"}};
  struct {
    const char* Name;
    double X;
    std::string Line;
    bool RequireLine;
    int Expected;
  } rows[] = {
      {"nearest of two on the line", 103, "A", true, 1},  // the empty name is the default line "A"
      {"a window of 0 is the smallest peak width", 108.5, "A", true, 1},
      {"outside every window", 120, "A", true, -1},
      {"another line's peak only without the line", 120, "A", false, 2},
      {"equal distance: the first", 102, "A", true, 0},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.Name);
    EXPECT_EQ(NearestMethodPeak(table, p, r.X, r.Line, r.RequireLine), r.Expected);
  }
}

}  // namespace
}  // namespace elx
