// The noise of a line and the figures of a peak (width at half height, plates, asymmetry,
// resolution, signal-to-noise), on synthetic lines with known answers.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chromatogram/Evaluation.h"
#include "chromatogram/PeakFigures.h"
#include "tests/ReferenceData.h"
#include "tests/chromatogram/Traces.h"

namespace elx {
namespace {

using test::GaussLine;

// Normal scatter of standard deviation sigma added to a line, from a fixed seed.
std::vector<TChromPoint> WithNoise(std::vector<TChromPoint> pts, double sigma, unsigned seed = 11) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> n(0, sigma);
  for (TChromPoint& p : pts) p.Y = float(double(p.Y) + n(gen));
  return pts;
}

std::vector<TChromPoint> Drifting(std::vector<TChromPoint> pts, double perSecond) {
  for (TChromPoint& p : pts) p.Y = float(double(p.Y) + perSecond * double(p.X));
  return pts;
}

std::vector<TChromPoint> Rounded(std::vector<TChromPoint> pts) {
  for (TChromPoint& p : pts) p.Y = std::round(p.Y);
  return pts;
}

TEST(EstimateNoise, FindsTheScatterWhateverTheLineCarries) {
  struct TRow {
    const char* name;
    std::vector<TChromPoint> pts;
    double sigma;
  };
  const std::vector<TRow> rows = {
      {"white noise", WithNoise(GaussLine(600, 5, {}, 1000), 20), 20},
      {"small noise in absorbance units", WithNoise(GaussLine(600, 10, {}, 0.05), 0.0004), 0.0004},
      {"noise on drift", Drifting(WithNoise(GaussLine(600, 5, {}, 1000), 20), 3), 20},
      {"noise under tall peaks",
       WithNoise(GaussLine(600, 5, {{100, 4, 50000}, {300, 6, 20000}, {450, 3, 80000}}, 1000), 20), 20},
      {"counts in whole steps", Rounded(WithNoise(GaussLine(600, 5, {}, 1000), 2)), 2},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const TNoiseEstimate n = EstimateNoise(row.pts);
    EXPECT_TRUE(n.Sigma.has_value());
    if (n.Sigma) {
      EXPECT_NEAR(*n.Sigma, row.sigma, 0.1 * row.sigma);
    }
  }
}

TEST(EstimateNoise, NoneWithoutScatterOrPoints) {
  EXPECT_FALSE(EstimateNoise(GaussLine(60, 5, {}, 3)).Sigma);
  EXPECT_FALSE(EstimateNoise(std::vector<TChromPoint>{{0, 1}, {1, 5}}).Sigma);
  EXPECT_FALSE(EstimateNoise({}).Sigma);
  // A straight ramp has no scatter either.
  EXPECT_FALSE(EstimateNoise(Drifting(GaussLine(60, 5, {}, 0), 2)).Sigma);
}

TEST(NoiseThreshold, IsTheFactorTimesTheNoiseElseTheFixedHeight) {
  const auto noisy = WithNoise(GaussLine(600, 5, {}, 1000), 20);
  const TNoiseThreshold t = NoiseThreshold(noisy, {.Factor = 5, .FixedHeight = 0.05});
  ASSERT_TRUE(t.Noise);
  EXPECT_DOUBLE_EQ(t.MinPeakHeight, 5 * *t.Noise);
  const TNoiseThreshold flat = NoiseThreshold(GaussLine(60, 5, {}, 3), {.Factor = 5, .FixedHeight = 0.05});
  EXPECT_FALSE(flat.Noise);
  EXPECT_DOUBLE_EQ(flat.MinPeakHeight, 0.05);
}

// The single-peak run in detector counts (tests/data/single) with the method a new document
// gets: a fixed height of 0.05 keeps dozens of noise maxima, the height from the noise only the
// peak.
TEST(NoiseThreshold, KeepsOnlyTheRealPeakOfACountsRun) {
  std::vector<TChromPoint> pts;
  std::istringstream in(test::ReadTextFile(test::ReferenceDir() / "single" / "trace.txt"));
  for (TChromPoint p; in >> p.X >> p.Y;) pts.push_back(p);
  ASSERT_EQ(pts.size(), 1200u);

  TEvalParams params;
  params.BaseMinInterval = 20;
  params.BaseMaxDiff = 0.005f;
  params.MinPeakWidth = 1;
  params.MinPeakHeight = 0.05f;
  const TLineEvaluation fixed = EvaluateLine({pts, "", true}, params, {}, {});
  EXPECT_GT(fixed.Peaks.size(), 20u);
  EXPECT_FALSE(fixed.Noise);

  params.AutoPeakHeight = true;
  const TLineEvaluation derived = EvaluateLine({pts, "", true}, params, {}, {});
  ASSERT_EQ(derived.Peaks.size(), 1u);
  EXPECT_EQ(derived.Peaks[0].X, 120);
  ASSERT_TRUE(derived.Noise);
  EXPECT_NEAR(*derived.Noise, 25, 2.5);  // the trace's noise
  EXPECT_DOUBLE_EQ(derived.MinPeakHeight, 10 * *derived.Noise);
}

// A stored peak over the whole of a synthetic Gaussian or tailing peak on a flat baseline.
TPeakShape WholePeak(const std::vector<TChromPoint>& pts, double base) {
  TPeakShape s;
  s.Index1 = 0;
  s.Index2 = int64_t(pts.size()) - 1;
  s.X1 = pts.front().X;
  s.X2 = pts.back().X;
  s.BaseY1 = s.BaseY2 = base;
  size_t top = 0;
  for (size_t i = 0; i < pts.size(); ++i)
    if (pts[i].Y > pts[top].Y) top = i;
  s.X = pts[top].X;
  s.Height = double(pts[top].Y) - base;
  return s;
}

TEST(PeakFigures, GaussianPeakOnARaisedBaseline) {
  // sigma 4 s at 300 s, height 2, on a baseline of 5, sampled at 20 Hz.
  const auto pts = GaussLine(600, 20, {{300, 4, 2}}, 5);
  const TPeakFigures f = ComputePeakFigures(pts, WholePeak(pts, 5), TNoiseEstimate{0.01});
  ASSERT_TRUE(f.WidthHalf && f.Plates && f.Asymmetry && f.SignalToNoise);
  EXPECT_NEAR(*f.WidthHalf, 2.3548 * 4, 0.01);
  EXPECT_NEAR(*f.Plates, 5.54 * std::pow(300 / (2.3548 * 4), 2), 0.005 * *f.Plates);
  EXPECT_NEAR(*f.Asymmetry, 1, 0.01);
  EXPECT_NEAR(*f.SignalToNoise, 200, 1e-3);
}

TEST(PeakFigures, TailingPeakHasAnAsymmetryAboveOne) {
  // Exponential tail on the right: the back of the peak at 10 % height lies further out.
  std::vector<TChromPoint> pts;
  for (int i = 0; i < 6000; ++i) {
    const double x = i / 20.0;
    const double y = x < 100 ? std::exp(-0.5 * std::pow((x - 100) / 3, 2)) : std::exp(-(x - 100) / 8);
    pts.push_back({float(x), float(y)});
  }
  const TPeakFigures f = ComputePeakFigures(pts, WholePeak(pts, 0), {});
  ASSERT_TRUE(f.Asymmetry);
  // Front: 3·√(2 ln 10); back: 8 ln 10.
  EXPECT_NEAR(*f.Asymmetry, 8 * std::log(10.0) / (3 * std::sqrt(2 * std::log(10.0))), 0.02);
  EXPECT_FALSE(f.SignalToNoise);  // no noise known
}

TEST(PeakFigures, UnsetWhereThePeakDoesNotGiveThem) {
  const auto pts = GaussLine(600, 20, {{300, 4, 2}}, 0);
  TPeakShape cut = WholePeak(pts, 0);
  cut.Index1 = 300 * 20 - 10;  // starts half a second before the apex: never falls to half height
  TPeakFigures f = ComputePeakFigures(pts, cut, {});
  EXPECT_FALSE(f.WidthHalf);
  EXPECT_FALSE(f.Plates);
  EXPECT_FALSE(f.Asymmetry);

  TPeakShape flat = WholePeak(pts, 0);
  flat.Height.reset();
  f = ComputePeakFigures(pts, flat, TNoiseEstimate{1});
  EXPECT_FALSE(f.WidthHalf);
  EXPECT_FALSE(f.SignalToNoise);
}

TEST(PeakFigures, ResolutionOfTwoPeaks) {
  // Baseline separation of two equal Gaussians 6 sigma apart is a resolution of 1.5.
  const double w = 2.3548 * 4;
  EXPECT_NEAR(*Resolution(100, w, 124, w), 1.5, 0.01);
  EXPECT_FALSE(Resolution(100, std::nullopt, 124, w));
  EXPECT_FALSE(Resolution(100, w, 124, std::nullopt));
}

}  // namespace
}  // namespace elx
