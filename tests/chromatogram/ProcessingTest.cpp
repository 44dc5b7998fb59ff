/*
 * Tests the chromatogram processing steps one at a time: Gaussian smoothing, baseline
 * classification into peak regions, the peak search inside a segment, peak parameters and
 * theoretical plates. Most tests build a synthetic line with `Line`, then chain ClassifyBaseline,
 * PeakRegions, SearchSegment and ComputePeakParams in that order, each taking the previous result.
 * Expected values come from closed forms: Gaussian integrals, full width at half maximum, or
 * weights recomputed by the test itself. The noise generator is seeded, so every run sees the same
 * points, and the last test feeds empty, zero-step and non-finite input through the same chain.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "chromatogram/Baseline.h"
#include "chromatogram/PeakParams.h"
#include "chromatogram/PeakSearch.h"
#include "chromatogram/Smooth.h"

namespace elx {
namespace {

// Center and Sigma are in seconds, like the point times `Line` produces; Height is in signal units
// above the baseline.
struct TGauss {
  double Center, Sigma, Height;
};

// A line sampled at `hz` for `seconds` with Gaussian peaks on a flat baseline.
std::vector<TChromPoint> Line(double seconds, double hz, std::vector<TGauss> peaks, double base = 0,
                              double noise = 0, unsigned seed = 1) {
  std::mt19937 rng(seed);
  // std::normal_distribution needs a positive spread, so 1 stands in when there is no noise; it is
  // then never drawn.
  std::normal_distribution<double> nd(0, noise > 0 ? noise : 1);
  // The count truncates and times run from 0 to (n - 1) / hz, so 600 s at 10 Hz gives 6000 points
  // ending at 599.9 s, the end the searches below pass as the segment's right edge.
  size_t n = size_t(seconds * hz);
  std::vector<TChromPoint> pts(n);
  for (size_t i = 0; i < n; ++i) {
    double x = double(i) / hz, y = base;
    // Each peak adds Height * exp(-0.5 ((x - c) / s)^2), so a point at the centre gets the full
    // height on top of `base`.
    for (auto& g : peaks) y += g.Height * std::exp(-0.5 * std::pow((x - g.Center) / g.Sigma, 2));
    if (noise > 0) y += nd(rng);
    pts[i] = {float(x), float(y)};
  }
  return pts;
}

// A constant 2.0 sampled every 0.1 s is smoothed with sigma 0.5, and the test expects every point,
// the two ends included, at one and the same value.
TEST(GaussSmooth, ConstantComesOutScaledByTheOneSidedSum) {
  std::vector<TChromPoint> pts(100);
  for (size_t i = 0; i < pts.size(); ++i) pts[i] = {float(i) * 0.1f, 2.0f};
  GaussSmooth(pts, 0.5);
  // Weights for dx 0.1, sigma 0.5 until below 1 % of the first.
  double w[64], s = 0;
  int k = 0;
  for (; k < 64; ++k) {
    // The expected weights are exp(-d^2 / sigma^2) with d = k * 0.1 and sigma^2 = 0.25; the loop
    // keeps the first weight below 1 %, which is k = 11 (exp(-4.84) is about 0.008), so twelve
    // weights are summed.
    w[k] = std::exp(-std::pow(k * 0.1, 2) / 0.25);
    s += w[k];
    if (w[k] < 0.01) {
      ++k;
      break;
    }
  }
  // Two-sided sum with the centre weight counted once, over the one-sided sum: here about 8.85 /
  // 4.93, roughly 1.80, so each point comes out near 3.59.
  const double factor = (2 * s - w[0]) / s;
  for (auto& p : pts) EXPECT_NEAR(p.Y, 2.0 * factor, 1e-5);
}

TEST(GaussSmooth, LeavesShortLinesAndZeroSigmaAlone) {
  // At 1 Hz, `Line` of n seconds gives exactly n points; the values are compared exactly, so the
  // smoothing must leave them untouched bit for bit.
  for (auto [n, sigma] : {std::pair<size_t, double>{15, 1.0}, {100, 0.0}}) {
    SCOPED_TRACE(::testing::Message() << n << " points, sigma " << sigma);
    auto pts = Line(double(n), 1, {{5, 1, 1}});
    auto before = pts;
    GaussSmooth(pts, sigma);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(pts[i].Y, before[i].Y);
  }
}

TEST(ClassifyBaseline, FlatLineIsAllBaselineAndHasNoRegions) {
  auto pts = Line(600, 10, {}, 0.2);
  // The 20 here spans 200 points at 10 Hz; on a line of constant 0.2 every flag is 1 and
  // PeakRegions finds no region.
  auto flags = ClassifyBaseline(pts, 20, 0.005);
  EXPECT_TRUE(std::all_of(flags.begin(), flags.end(), [](uint8_t f) { return f == 1; }));
  EXPECT_TRUE(PeakRegions(pts, flags, 20).empty());
}

// 300 points against a 200-point window: the whole line becomes one region, and with nothing
// before the first point its left end is the first point itself.
TEST(ClassifyBaseline, ShortLineIsOneRegionFromEndToEnd) {
  auto pts = Line(30, 10, {{15, 2, 1}});  // 300 points; window of 200
  auto flags = ClassifyBaseline(pts, 20, 0.005);
  auto regions = PeakRegions(pts, flags, 20);
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(regions[0].First, 0u);
  EXPECT_EQ(regions[0].Last, pts.size() - 1);
  EXPECT_FLOAT_EQ(regions[0].X1, pts.front().X);  // the left average uses only the first point
  EXPECT_FLOAT_EQ(regions[0].X2, pts.back().X);
}

TEST(ClassifyBaseline, PeakRegionCoversThePeakWithBaselineAveragesBeside) {
  // A peak at 300 s with sigma 5 on a baseline of 0.1: the region must reach past 285 s and 315 s,
  // and the baseline averages beside it must be 0.1.
  auto pts = Line(600, 10, {{300, 5, 1}}, 0.1);
  auto flags = ClassifyBaseline(pts, 20, 0.005);
  auto regions = PeakRegions(pts, flags, 20);
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_LT(regions[0].X1, 300 - 3 * 5);
  EXPECT_GT(regions[0].X2, 300 + 3 * 5);
  EXPECT_NEAR(regions[0].Y1, 0.1, 1e-4);
  EXPECT_NEAR(regions[0].Y2, 0.1, 1e-4);
}

TEST(SearchSegment, FindsGaussianApexAndAreaWithinOnePercent) {
  struct {
    double Hz, Sigma, Height, Base;
  } cases[] = {{10, 5, 1.0, 0.0}, {25, 3, 0.4, 0.05}, {100, 2, 2.0, -0.3}};
  for (auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Hz << " Hz");
    // The lambda gives each case its own function, so a failing ASSERT ends only that case and the
    // loop goes on.
    [&] {
      auto pts = Line(600, c.Hz, {{300, c.Sigma, c.Height}}, c.Base);
      auto flags = ClassifyBaseline(pts, 20, 0.005);
      auto regions = PeakRegions(pts, flags, 20);
      ASSERT_EQ(regions.size(), 1u);
      auto& r = regions[0];
      // The width option is two sigma; the second value is the one the low-peak test raises to
      // 0.05 to drop a peak of 0.005.
      auto peaks = SearchSegment(pts, r.X1, r.Y1, r.X2, r.Y2, {2 * c.Sigma, 0.01});
      ASSERT_EQ(peaks.size(), 1u);
      auto& pk = peaks[0];
      EXPECT_NEAR(pk.Apex, 300, 1.0 / c.Hz);
      ASSERT_LT(pk.X1, pk.X2);
      // Snap the ends to points and integrate against a flat baseline at the known level.
      size_t i1 = LowerBoundX(pts, pk.X1), i2 = LowerBoundX(pts, pk.X2);
      auto p = ComputePeakParams(pts, int64_t(i1), int64_t(i2), pts[i1].X, pts[i2].X, c.Base, c.Base);
      EXPECT_NEAR(p.X, 300, 0.5 / c.Hz);
      ASSERT_TRUE(p.Height.has_value());
      EXPECT_NEAR(*p.Height, c.Height, 1e-5 + 1e-4 * c.Height);
      // Analytic area between the ends, in signal units x points.
      auto cdf = [&](double x) { return 0.5 * std::erfc(-(x - 300) / (c.Sigma * std::sqrt(2.0))); };
      // Gaussian area H sigma sqrt(2 pi) times the share between the snapped ends, multiplied by
      // Hz to turn signal x seconds into signal x points; at 10 Hz, sigma 5 and height 1 the full
      // peak is about 125.3.
      double analytic = c.Height * c.Sigma * std::sqrt(2 * M_PI) * (cdf(pts[i2].X) - cdf(pts[i1].X)) * c.Hz;
      EXPECT_NEAR(p.AreaSize, analytic, 0.01 * analytic);
    }();
  }
}

TEST(SearchSegment, TwoMaximaCloserThanTheWidthGiveOnePeakAtTheHigher) {
  // Maxima 4 s apart against a width of 12 must merge into one peak, placed at the higher maximum
  // at 100 s rather than at 104 s.
  auto pts = Line(200, 10, {{100, 1.5, 1.0}, {104, 1.5, 0.6}});
  auto peaks = SearchSegment(pts, 0, 0, 199.9, 0, {12, 0.01});
  ASSERT_EQ(peaks.size(), 1u);
  EXPECT_LT(std::fabs(peaks[0].Apex - 100), std::fabs(peaks[0].Apex - 104));
}

// A peak on a shelf that later drops: after the peak's fall has rested at its minimum for a
// width, the signal falls further. That is still the fall, no maximum between the apex and the
// minimum.
TEST(SearchSegment, AFallThatGoesOnBelowItsMinimumIsNoSecondPeak) {
  std::vector<TChromPoint> pts;
  for (int i = 0; i < 1500; ++i) {
    const double x = i * 0.1;
    // The 0.2 shelf ends at 80 s, well after the peak's fall has levelled off; the step down at 80
    // s is the further fall that must not start a second peak.
    pts.push_back({float(x), float(std::exp(-0.5 * std::pow((x - 50) / 3, 2)) + (x < 80 ? 0.2 : 0.0))});
  }
  const auto peaks = SearchSegment(pts, -1, 0, 150, 0, {2, 0.01});
  ASSERT_EQ(peaks.size(), 1u);
  EXPECT_NEAR(peaks[0].Apex, 50, 0.1);
}

TEST(SearchSegment, PlateauApexIsItsMiddleAndEdgesAreRefused) {
  std::vector<TChromPoint> pts;
  for (int i = 0; i < 2000; ++i) {
    // The flat top spans 95 s to 105 s, so its middle is 100 s and a tolerance of 0.2 allows two
    // sample steps.
    double x = i * 0.1, y = (x >= 95 && x <= 105) ? 1.0 : 0.0;
    pts.push_back({float(x), float(y)});
  }
  auto peaks = SearchSegment(pts, -1, 0, 200, 0, {1, 0.01});
  ASSERT_EQ(peaks.size(), 1u);
  EXPECT_NEAR(peaks[0].Apex, 100, 0.2);
  // A maximum nearer to the segment's end than a third of the width is not a peak.
  auto edge = Line(100, 10, {{99, 1, 1}});
  EXPECT_TRUE(SearchSegment(edge, -1, 0, 99.9, 0, {12, 0.01}).empty());
}

TEST(SearchSegment, LowPeaksAndRefusedApexesAreDropped) {
  auto pts = Line(600, 10, {{200, 4, 0.005}, {400, 4, 1}});
  auto peaks = SearchSegment(pts, 0, 0, 599.9, 0, {10, 0.05});
  ASSERT_EQ(peaks.size(), 1u);
  EXPECT_NEAR(peaks[0].Apex, 400, 0.2);
  // The extra argument is called with a double and returning false refuses each apex, so even the
  // tall peak at 400 s is dropped.
  EXPECT_TRUE(SearchSegment(pts, 0, 0, 599.9, 0, {10, 0.05}, [](double) { return false; }).empty());
}

TEST(PeakParams, NoWidthLeavesHeightUnsetAndPlatesNeedBothCrossings) {
  auto pts = Line(100, 10, {{50, 2, 1}});
  // The indices span 400 to 600 but both end times are 50, so the width is zero and no height is
  // computed.
  auto p = ComputePeakParams(pts, 400, 600, 50, 50, 0, 0);
  EXPECT_FALSE(p.Height.has_value());
  size_t i1 = LowerBoundX(pts, 40), i2 = LowerBoundX(pts, 60);
  // Between 40 s and 60 s around a peak of sigma 2 at 50 s with height 1, the expected count is
  // about 5.54 (50 / 4.71)^2, close to 624.
  double n = TheoreticalPlates(pts, int64_t(i1), int64_t(i2), pts[i1].X, pts[i1].Y, 50, 1);
  // Full width at half maximum of a Gaussian is 2.3548 sigma.
  EXPECT_NEAR(n, 5.54 * std::pow(50 / (2.3548 * 2), 2), 0.05 * n);
  // With 5 in place of the peak's height 1 the result must be exactly 0; per the test's name, no
  // pair of crossings is found.
  EXPECT_EQ(TheoreticalPlates(pts, int64_t(i1), int64_t(i2), pts[i1].X, pts[i1].Y, 50, 5), 0.0);
}

TEST(Robustness, EmptyAndNonFiniteInputNeverCrash) {
  std::vector<TChromPoint> none;
  EXPECT_TRUE(ClassifyBaseline(none, 20, 0.005).empty());
  EXPECT_TRUE(SearchSegment(none, 0, 0, 1, 0, {}).empty());
  // One hundred equal points have a time step of zero; with a threshold of 0 every flag must be 0,
  // not baseline.
  std::vector<TChromPoint> same(100, TChromPoint{1.0f, 0.5f});  // zero time step
  auto sameFlags = ClassifyBaseline(same, 20, 0);
  EXPECT_TRUE(std::all_of(sameFlags.begin(), sameFlags.end(), [](uint8_t f) { return f == 0; }));
  auto pts = Line(100, 10, {{50, 2, 1}});
  // A NaN and an infinity inside the peak pass through smoothing, classification, regions and
  // search; only returning matters there.
  pts[500].Y = NAN;
  pts[501].Y = INFINITY;
  GaussSmooth(pts, 1);
  auto flags = ClassifyBaseline(pts, 20, 0.005);
  (void)PeakRegions(pts, flags, 20);
  (void)SearchSegment(pts, 0, 0, 99, 0, {12, 0.01});
  // Indices -5 and 5000 reach past both ends of the 1000 points, yet the area must still come out
  // finite.
  auto p = ComputePeakParams(pts, -5, 5000, 0, 99.9, 0, 0);
  EXPECT_TRUE(std::isfinite(p.AreaSize));
}

}  // namespace
}  // namespace elx
