// Evaluation of a document: autodetection end to end on synthetic lines, the default line,
// method peaks and exclusions, ratios, plates and every manual editing operation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "chromatogram/MethodParams.h"
#include "tests/chromatogram/ChromFixture.h"

namespace elx {
namespace {

using test::Children;
using test::GaussLine;
using test::PeaksOf;
using test::SegmentsOf;
using test::TDocBuilder;
using test::TGauss;

// A found peak cut down to what the line tests compare: its apex position and the method peak name
// it was given, empty when none.
struct TFound {
  float X;
  std::string Name;
};

// Collects the peaks of one line in the order PeaksOf returns them; the expected lists below are
// written in ascending X and compared index by index.
std::vector<TFound> Found(const TAcqData& doc, const std::string& line) {
  std::vector<TFound> out;
  for (TVXObj* p : PeaksOf(doc))
    if (Get(*p, TVXPRObj::DataName) == line) out.push_back({Get(*p, TVXPRObj::X), Get(*p, TVXPRObj::PeakName)});
  return out;
}

// Zero width and zero height in the method record read back as the defaults 12 and 0.01, while
// NoUnknownPeaks and DefDataName come through as set.
TEST(MethodParams, ReadOnceWithTheDefaultsOfAutodetection) {
  TDocBuilder b;
  TVXObj& m = b.Method();
  Set(m, TVXMObj::MinPeakWidth, 0.0f);
  Set(m, TVXMObj::MinPeakHeight, 0.0f);
  Set(m, TVXMObj::NoUnknownPeaks, true);
  Set(m, TVXMObj::DefDataName, std::string("G"));
  const TEvalParams p = ReadEvalParams(m);
  EXPECT_EQ(p.BaseMinInterval, 20);
  EXPECT_EQ(p.BaseMaxDiff, 0.005f);
  EXPECT_EQ(p.MinPeakWidth, 12);
  EXPECT_EQ(p.MinPeakHeight, 0.01f);  // as the record stores it
  EXPECT_TRUE(p.NoUnknownPeaks);
  EXPECT_EQ(p.DefDataName, "G");
  EXPECT_EQ(Get(m, TVXMObj::MinPeakWidth), 0);  // reading writes nothing
  // Only this call writes the defaults into the record; afterwards a fresh read gives the same
  // height as the first, compared as singles.
  ApplyEvalDefaults(m);
  EXPECT_EQ(Get(m, TVXMObj::MinPeakWidth), 12);
  EXPECT_EQ(Get(m, TVXMObj::MinPeakHeight), 0.01f);
  EXPECT_EQ(ReadEvalParams(m).MinPeakHeight, p.MinPeakHeight);
}

// Holds one open document and the spectrum made on it; each test builds a document with
// TDocBuilder, opens it here and then drives the spectrum.
class SpectrumTest : public test::TChromFixture {
 protected:
  // Opens the builder's document and attaches a spectrum to it.
  void Open(TDocBuilder& b, const std::string& name = "doc.VXF") {
    // S was made from Doc.get(), so it is dropped before the document and a reopen never leaves it
    // on a freed document.
    S.reset();
    Doc.reset();
    // Opened with dmOpen rather than read-only, because the editing tests change records of the
    // document through the spectrum.
    Doc = std::make_unique<TAcqData>(b.Save(Path(name)), TDataFile::dmOpen);
    S = std::make_unique<TSpectrum>(Doc.get());
  }
  void TearDown() override {
    // Clearing the modified flag first means the document is closed as unmodified, whatever the
    // test edited.
    if (Doc) Doc->FileObj().SetModified(false);
    S.reset();
    Doc.reset();
    TChromFixture::TearDown();
  }
  // The point at an index with that index attached, as the editing calls take it; a failed read is
  // recorded as a failure and the zero point is still returned.
  TIndexedPoint At(int32_t index) {
    TChromPoint p{};
    EXPECT_TRUE(Doc->ReadPointAt(index, p));
    return {p.X, p.Y, index};
  }

  // Doc owns the document; S is the spectrum attached to it and must not outlive it.
  std::unique_ptr<TAcqData> Doc;
  std::unique_ptr<TSpectrum> S;
};

// ---------------------------------------------------------------- autodetection end to end

TEST_F(SpectrumTest, GaussianPeaksAreFoundWithApexHeightAndArea) {
  // Sampling rate, apex position, sigma, height and a constant baseline offset; at 4 Hz the
  // samples lie 0.25 apart, so 300.1 falls between two of them.
  struct {
    double Hz, Center, Sigma, Height, Base;
  } cases[] = {
      {10, 300, 5, 1.0, 0.1},
      {25, 250, 3, 0.4, 0.0},
      {100, 320, 2, 2.0, -0.3},
      {4, 300.1, 6, 0.05, 1.5},  // the apex between two samples
  };
  for (auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Hz << " Hz");
    // Each case runs in a lambda so that a failing ASSERT ends only that case and the loop goes on
    // with the next rate.
    [&] {
      TDocBuilder b;
      b.AddLine("A", GaussLine(600, c.Hz, {{c.Center, c.Sigma, c.Height}}, c.Base));
      // The minimum peak width follows each Gaussian, twice its sigma: 6 for sigma 3, 12 for sigma
      // 6.
      Set(b.Method(), TVXMObj::MinPeakWidth, float(2 * c.Sigma));
      Open(b);
      ASSERT_TRUE(S->AutodetectPeaks());
      auto peaks = PeaksOf(*Doc);
      ASSERT_EQ(peaks.size(), 1u);
      TVXObj& p = *peaks[0];
      EXPECT_EQ(Get(p, TVXPRObj::DataName), "A");
      // The apex must lie within one sample spacing of the true center, 0.1 at 10 Hz and 0.01 at
      // 100 Hz.
      EXPECT_NEAR(Get(p, TVXPRObj::X), c.Center, 1.0 / c.Hz);
      // Height is measured above the baseline, so the offset of each case (0.1, -0.3, 1.5) must
      // not show in it: within 0.1 percent of the Gaussian's own height.
      EXPECT_NEAR(Get(p, TVXPRObj::Height), c.Height, 1e-3 * c.Height);
      const double x1 = Get(p, TVXPRObj::X1), x2 = Get(p, TVXPRObj::X2);
      // Both ends lie beyond two sigma from the center, so the peak is not cut inside its flanks.
      ASSERT_LT(x1, c.Center - 2 * c.Sigma);
      ASSERT_GT(x2, c.Center + 2 * c.Sigma);
      // The ends are data points with their indices and the baseline under them.
      EXPECT_FLOAT_EQ(x1, float(Get(p, TVXPRObj::Index1) / c.Hz));
      EXPECT_FLOAT_EQ(x2, float(Get(p, TVXPRObj::Index2) / c.Hz));
      EXPECT_NEAR(Get(p, TVXPRObj::BaseY1), c.Base, 1e-3 * c.Height);
      EXPECT_NEAR(Get(p, TVXPRObj::BaseY2), c.Base, 1e-3 * c.Height);
      // Width is the plain distance between the two ends.
      EXPECT_FLOAT_EQ(Get(p, TVXPRObj::Width), float(x2 - x1));
      // Area in signal units x points: the analytic integral between the ends times the rate.
      auto cdf = [&](double x) { return 0.5 * std::erfc(-(x - c.Center) / (c.Sigma * std::sqrt(2.0))); };
      // The Gaussian integral H·σ·√(2π) times the share between the ends, times the rate: height
      // 1, sigma 5 at 10 Hz and almost all of the curve inside gives about 1 · 5 · 2.507 · 10 ≈
      // 125.3.
      const double analytic = c.Height * c.Sigma * std::sqrt(2 * M_PI) * (cdf(x2) - cdf(x1)) * c.Hz;
      EXPECT_NEAR(Get(p, TVXPRObj::AreaSize), analytic, 0.01 * analytic);
      // One peak on the line holds the whole area, so its ratio is 1.
      EXPECT_FLOAT_EQ(Get(p, TVXPRObj::Ratio), 1);
      // A successful autodetection leaves the sample's AutodetectLater flag cleared.
      EXPECT_FALSE(Get(Doc->Sample(), TVXAObj::AutodetectLater));
    }();
  }
}

// Three Gaussians of equal sigma: their areas go as their heights, which sum to 3.5, so the ratios
// come to about 0.286, 0.143 and 0.571.
TEST_F(SpectrumTest, SeveralPeaksShareTheAreaInRatios) {
  const std::vector<TGauss> g = {{150, 4, 1.0}, {300, 4, 0.5}, {450, 4, 2.0}};
  TDocBuilder b;
  b.AddLine("A", GaussLine(600, 10, g, 0.05));
  Set(b.Method(), TVXMObj::MinPeakWidth, 8.0f);
  Open(b);
  ASSERT_TRUE(S->AutodetectPeaks());
  auto peaks = PeaksOf(*Doc);
  ASSERT_EQ(peaks.size(), 3u);
  double sum = 0;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(Get(*peaks[i], TVXPRObj::X), g[i].Center, 0.1);
    EXPECT_NEAR(Get(*peaks[i], TVXPRObj::Ratio), g[i].Height / 3.5, 0.01);
    sum += Get(*peaks[i], TVXPRObj::Ratio);
  }
  // The ratios of all peaks of the document add up to 1.
  EXPECT_NEAR(sum, 1, 1e-6);
}

// A line without peaks still autodetects successfully but produces neither segments nor peaks.
TEST_F(SpectrumTest, FlatLineGivesNoSegmentsAndNoPeaks) {
  TDocBuilder b;
  b.AddLine("A", GaussLine(600, 10, {}, 0.2));
  Open(b);
  EXPECT_TRUE(S->AutodetectPeaks());
  EXPECT_TRUE(SegmentsOf(*Doc).empty());
  EXPECT_TRUE(PeaksOf(*Doc).empty());
}

// With the default baseline interval of 20 at 10 Hz the window is 200 points; the 300 points here
// cannot hold two windows, so the whole line becomes one segment.
TEST_F(SpectrumTest, LineShorterThanTwoWindowsIsOneSegment) {
  TDocBuilder b;
  b.AddLine("A", GaussLine(30, 10, {{15, 1.5, 1}}, 0.1));  // 300 points, window of 200
  Set(b.Method(), TVXMObj::MinPeakWidth, 3.0f);
  Open(b);
  ASSERT_TRUE(S->AutodetectPeaks());
  auto segments = SegmentsOf(*Doc);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_FLOAT_EQ(Get(*segments[0], TVXBRObj::X1), 0);
  // The last sample of 300 at 10 Hz sits at 299 / 10 = 29.9.
  EXPECT_FLOAT_EQ(Get(*segments[0], TVXBRObj::X2), 29.9f);
  EXPECT_FLOAT_EQ(Get(*segments[0], TVXBRObj::Y1), 0.1f);  // the first point alone
  auto peaks = PeaksOf(*Doc);
  ASSERT_EQ(peaks.size(), 1u);
  EXPECT_NEAR(Get(*peaks[0], TVXPRObj::X), 15, 0.1);
}

// Unlike ReadEvalParams, autodetection writes the working values 12 and 0.01 back into the method
// record when it finds zeros there.
TEST_F(SpectrumTest, MethodParametersOfZeroGetWorkingValues) {
  TDocBuilder b;
  b.AddLine("A", GaussLine(600, 10, {{300, 5, 1}}));
  Set(b.Method(), TVXMObj::MinPeakWidth, 0.0f);
  Set(b.Method(), TVXMObj::MinPeakHeight, 0.0f);
  Open(b);
  ASSERT_TRUE(S->AutodetectPeaks());
  EXPECT_EQ(Get(Doc->Method(), TVXMObj::MinPeakWidth), 12.0f);
  EXPECT_EQ(Get(Doc->Method(), TVXMObj::MinPeakHeight), 0.01f);
  EXPECT_EQ(PeaksOf(*Doc).size(), 1u);
}

// ---------------------------------------------------------------- lines

TEST_F(SpectrumTest, DefaultLineChoice) {
  // Line names of the document, the DefDataName in the method, and the name autodetection must
  // leave there.
  struct {
    std::vector<std::string> Lines;
    std::string DefDataName, Chosen;
  } cases[] = {
      {{"A", "B"}, "B", "B"},  // a line of that name: kept
      {{"A", "", "G"}, "X", ""},  // else an unnamed line
      {{"A", "G"}, "X", "G"},     // else "G"
      {{"A", "B"}, "X", "A"},     // else the first line
      {{"A", "B"}, "", "A"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE("lines " + ::testing::PrintToString(c.Lines) + ", default \"" + c.DefDataName + "\"");
    [&] {
      TDocBuilder b;
      for (auto& name : c.Lines) b.AddLine(name, GaussLine(600, 10, {{300, 5, 1}}));
      Set(b.Method(), TVXMObj::DefDataName, c.DefDataName);
      Open(b);
      ASSERT_TRUE(S->AutodetectPeaks());
      // The chosen name is written back into the method: lines A and G with default X end with G.
      EXPECT_EQ(Get(Doc->Method(), TVXMObj::DefDataName), c.Chosen);
      // Only the default line reports its unknown peak.
      auto peaks = PeaksOf(*Doc);
      ASSERT_EQ(peaks.size(), 1u);
      // Every line carries the same peak at 300 and no method peak exists, so exactly one peak, on
      // the default line, is reported.
      EXPECT_EQ(Get(*peaks[0], TVXPRObj::DataName), c.Chosen);
    }();
  }
}

// Two identical lines A and B with method peaks bound to each line by the last argument of
// AddMethodPeak.
TEST_F(SpectrumTest, OtherLinesReportOnlyTheirMethodPeaks) {
  // 400 and 425 lie in one peak region; no method peak is near 500.
  const std::vector<TGauss> g = {{200, 4, 1}, {300, 4, 1}, {400, 4, 1}, {425, 4, 1}, {500, 4, 1}};
  TDocBuilder b;
  b.AddLine("A", GaussLine(600, 10, g));
  b.AddLine("B", GaussLine(600, 10, g));
  Set(b.Method(), TVXMObj::DefDataName, std::string("A"));
  b.AddMethodPeak("a200", 200, 20, "A");
  b.AddMethodPeak("a400", 400, 20, "A");  // the same compound seen by both detectors
  b.AddMethodPeak("b404", 404, 20, "B");
  b.AddMethodPeak("b300", 300, 20, "B");
  Open(b);
  ASSERT_TRUE(S->AutodetectPeaks());
  struct TWant {
    double X;
    std::string Name;
  };
  // The default line keeps unknown peaks, but not in the region of another line's method peak.
  const std::vector<TWant> wantA = {{200, "a200"}, {400, "a400"}, {425, ""}, {500, ""}};
  // Another line only its own method peaks, even where another line's method peak is nearer.
  const std::vector<TWant> wantB = {{300, "b300"}, {400, "b404"}};
  // Each line is checked inside its own lambda, so a count mismatch on A still lets B be checked.
  for (auto& [line, want] : {std::pair{"A", wantA}, std::pair{"B", wantB}}) {
    SCOPED_TRACE(std::string("line ") + line);
    [&] {
      auto found = Found(*Doc, line);
      ASSERT_EQ(found.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(found[i].X, want[i].X, 0.1) << i;
        EXPECT_EQ(found[i].Name, want[i].Name) << i;
      }
    }();
  }
  // Segments of the other line are kept only around its own method peaks.
  std::vector<std::pair<float, float>> segmentsB;
  for (TVXObj* s : SegmentsOf(*Doc))
    if (Get(*s, TVXBRObj::DataName) == "B") segmentsB.push_back({Get(*s, TVXBRObj::X1), Get(*s, TVXBRObj::X2)});
  // B keeps two segments: one around its peak at 300, ending before 400, and one over the shared
  // region of 400 and 425 that reaches past 425; the regions at 200 and 500 carry no B method peak
  // and are dropped.
  ASSERT_EQ(segmentsB.size(), 2u);
  EXPECT_TRUE(segmentsB[0].first < 300 && segmentsB[0].second > 300 && segmentsB[0].second < 400);
  EXPECT_TRUE(segmentsB[1].first > 300 && segmentsB[1].first < 400 && segmentsB[1].second > 425);
  EXPECT_EQ(Doc->CurrentLine(), Doc->UsrDataIndex());  // the user's line is selected again
}

TEST_F(SpectrumTest, NoUnknownPeaksKeepsOnlyPeaksNearMethodPeaks) {
  // The same document is detected once keeping and once dropping unknown peaks, so the difference
  // shows only the effect of NoUnknownPeaks.
  for (bool noUnknown : {false, true}) {
    SCOPED_TRACE(noUnknown ? "unknown peaks dropped" : "unknown peaks kept");
    [&] {
      TDocBuilder b;
      b.AddLine("A", GaussLine(600, 10, {{200, 4, 1}, {300, 4, 1}, {400, 4, 1}}));
      Set(b.Method(), TVXMObj::NoUnknownPeaks, noUnknown);
      // The apex at 200 lies 2 from 202, well inside half of the window of 20.
      b.AddMethodPeak("p200", 202, 20);  // within half its window
      b.AddMethodPeak("p410", 410, 10);  // 10 s away, half window 5: too far
      Open(b);
      ASSERT_TRUE(S->AutodetectPeaks());
      auto a = Found(*Doc, "A");
      std::vector<std::string> names;
      for (auto& f : a) names.push_back(f.Name);
      // With unknown peaks kept, 300 and 400 stay unnamed, since 400 is out of reach of p410.
      if (noUnknown)
        EXPECT_EQ(names, (std::vector<std::string>{"p200"}));
      else
        EXPECT_EQ(names, (std::vector<std::string>{"p200", "", ""}));
    }();
  }
}

TEST_F(SpectrumTest, MethodExclusionRangesCutSplitOrRemoveSegments) {
  // Each case rebuilds the same line, so only the exclusion differs from the plain run.
  auto build = [](TDocBuilder& b) { b.AddLine("A", GaussLine(600, 10, {{300, 5, 1}}, 0.1)); };
  TDocBuilder plain;
  build(plain);
  Open(plain);
  // The plain run gives the one segment whose ends sx1 and sx2 place the exclusion ranges of the
  // cases.
  ASSERT_TRUE(S->AutodetectPeaks());
  auto segs = SegmentsOf(*Doc);
  ASSERT_EQ(segs.size(), 1u);
  const double sx1 = Get(*segs[0], TVXBRObj::X1), sx2 = Get(*segs[0], TVXBRObj::X2);
  ASSERT_LT(sx1, 280);
  ASSERT_GT(sx2, 320);

  // The exclusion range M1..M2 added to the method and the segments expected after autodetection:
  // touching an end leaves the segment whole, overlapping cuts it at the exclusion's edge, lying
  // inside splits it in two, covering it removes it.
  struct {
    const char* What;
    double M1, M2;
    std::vector<std::pair<double, double>> Segments;
  } cases[] = {
      {"apart", sx2 + 50, sx2 + 60, {{sx1, sx2}}},
      {"touching the end", sx2, sx2 + 60, {{sx1, sx2}}},
      {"touching the start", sx1 - 60, sx1, {{sx1, sx2}}},
      {"over the end", 310, sx2 + 30, {{sx1, 310}}},
      {"inside", 295, 305, {{sx1, 295}, {305, sx2}}},
      {"over the start", sx1 - 30, 290, {{290, sx2}}},
      {"over all", sx1 - 1, sx2 + 1, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.What);
    [&] {
      TDocBuilder b;
      build(b);
      b.AddExclusion(c.M1, c.M2);
      Open(b);
      ASSERT_TRUE(S->AutodetectPeaks());
      auto got = SegmentsOf(*Doc);
      ASSERT_EQ(got.size(), c.Segments.size());
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(Get(*got[i], TVXBRObj::X1), c.Segments[i].first, 0.1) << i;
        EXPECT_NEAR(Get(*got[i], TVXBRObj::X2), c.Segments[i].second, 0.1) << i;
        EXPECT_EQ(Get(*got[i], TVXBRObj::DataName), "A");
      }
    }();
  }
}

// ---------------------------------------------------------------- method peaks

TEST_F(SpectrumTest, MethodPeakAssignmentTakesTheNearestWithinHalfItsWindow) {
  // The peaks are placed by hand on an empty 1 Hz line and only assigned, never detected: for 108,
  // A lies 8 away within its half window of 10 and B 4 away within 5, so B wins; for 118, B is 6
  // away, more than 5, and A 18 away, more than 10.
  struct {
    double X;
    const char* Name;
  } cases[] = {
      {100, "A"},  {108, "B"},  // both in reach: the nearer
      {116, "B"},  {118, ""},   // beyond half of B's window
      {204, "C"},  {206, ""},   // a window of 0 counts as the minimum peak width (10)
      {305, "D1"},              // equal distance: the first in the table
      {400, ""},                // E belongs to another line
  };
  TDocBuilder b;
  b.AddLine("A", GaussLine(600, 1, {}));
  Set(b.Method(), TVXMObj::DefDataName, std::string("A"));
  b.AddMethodPeak("A", 100, 20);
  b.AddMethodPeak("B", 112, 10);
  b.AddMethodPeak("C", 200, 0);
  b.AddMethodPeak("D1", 300, 20);
  b.AddMethodPeak("D2", 310, 20);
  b.AddMethodPeak("E", 400, 20, "B");
  for (auto& c : cases) {
    // Each peak gets only an X and line A; its area of 1 plays no part in the assignment.
    TVXObj& p = b.AddPeak("", 1);
    Set(p, TVXPRObj::X, float(c.X));
    Set(p, TVXPRObj::DataName, std::string("A"));
  }
  Open(b);
  // Assignment alone; the peaks keep the order in which they were added, which the case list
  // follows.
  S->AssignMethodPeaks();
  auto peaks = PeaksOf(*Doc);
  ASSERT_EQ(peaks.size(), std::size(cases));
  for (size_t i = 0; i < peaks.size(); ++i) {
    SCOPED_TRACE(cases[i].X);
    EXPECT_EQ(Get(*peaks[i], TVXPRObj::PeakName), cases[i].Name);
  }
}

TEST_F(SpectrumTest, FoundPeaksTakeTheMethodPeaksAttributes) {
  TDocBuilder b;
  b.AddLine("A", GaussLine(600, 10, {{300, 5, 1}}));
  // Each attribute is set to a value other than the default, so the copies below show that it was
  // taken over from this record.
  TVXObj& m = b.AddMethodPeak("Glycine", 303, 16);
  Set(m, TVXPRObj::GroupName, std::string("amino"));
  Set(m, TVXPRObj::Response, 2.5f);
  Set(m, TVXPRObj::UsrPeakCoef, 1.5f);
  Set(m, TVXPRObj::Amount, 7.0f);
  Set(m, TVXPRObj::AmountUnit, std::string("nmol"));
  Set(m, TVXPRObj::InternalStandard, true);
  Open(b);
  ASSERT_TRUE(S->AutodetectPeaks());
  auto peaks = PeaksOf(*Doc);
  ASSERT_EQ(peaks.size(), 1u);
  TVXObj& p = *peaks[0];
  EXPECT_EQ(Get(p, TVXPRObj::PeakName), "Glycine");
  EXPECT_EQ(Get(p, TVXPRObj::GroupName), "amino");
  EXPECT_EQ(Get(p, TVXPRObj::Window), 16.0f);
  EXPECT_EQ(Get(p, TVXPRObj::Response), 2.5f);
  EXPECT_EQ(Get(p, TVXPRObj::UsrPeakCoef), 1.5f);
  EXPECT_EQ(Get(p, TVXPRObj::Amount), 7.0f);
  EXPECT_EQ(Get(p, TVXPRObj::AmountUnit), "nmol");
  EXPECT_TRUE(Get(p, TVXPRObj::InternalStandard));
  EXPECT_NEAR(Get(p, TVXPRObj::X), 300, 0.1);  // the peak keeps its own position
}

// ---------------------------------------------------------------- ratios and plates

TEST_F(SpectrumTest, RatiosAreCoefficientWeightedFractions) {
  // Area and coefficient of each peak, with the ratios expected after CalcRatios: in the first
  // case the weighted areas are 1, 3 and 4, total 8, giving 0.125, 0.375 and 0.5.
  struct {
    std::vector<std::pair<float, float>> AreaCoef;
    std::vector<float> Ratios;
  } cases[] = {
      {{{1, 0}, {3, 0}, {2, 2}}, {0.125f, 0.375f, 0.5f}},  // a coefficient of 0 counts as 1
      {{{5, 1}}, {1}},
      {{{0, 0}, {0, 3}}, {0.3f, 0.3f}},  // all areas 0: unchanged
      {{{2, 1}, {-2, 1}}, {0.3f, 0.3f}},  // a total of 0: unchanged
  };
  for (auto& c : cases) {
    SCOPED_TRACE("areas and coefficients " + ::testing::PrintToString(c.AreaCoef));
    TDocBuilder b;
    b.AddLine("A", GaussLine(10, 1, {}));
    for (auto [area, coef] : c.AreaCoef) {
      TVXObj& p = b.AddPeak("", area);
      Set(p, TVXPRObj::UsrPeakCoef, coef);
      // Every ratio starts at 0.3, so the cases that leave ratios unchanged can be told apart from
      // recomputed ones.
      Set(p, TVXPRObj::Ratio, 0.3f);
    }
    Open(b);
    S->CalcRatios();
    auto peaks = PeaksOf(*Doc);
    for (size_t i = 0; i < peaks.size(); ++i) EXPECT_FLOAT_EQ(Get(*peaks[i], TVXPRObj::Ratio), c.Ratios[i]) << i;
  }
}

TEST_F(SpectrumTest, TheoreticalPlatesFromTheHalfHeightWidth) {
  TDocBuilder b;
  b.AddLine("A", GaussLine(600, 100, {{300, 5, 1}}));
  Open(b);
  ASSERT_TRUE(S->AutodetectPeaks());
  auto peaks = PeaksOf(*Doc);
  ASSERT_EQ(peaks.size(), 1u);
  // For sigma 5 the full width at half height is about 11.77; 5.54 · (300 / 11.77)² comes to about
  // 3597 plates.
  const double fwhm = 2 * std::sqrt(2 * std::log(2.0)) * 5;
  const double expected = 5.54 * std::pow(300 / fwhm, 2);
  EXPECT_NEAR(S->TheoreticalPlates(*peaks[0]), expected, 0.01 * expected);
  // A level above the whole peak is never crossed.
  Set(*peaks[0], TVXPRObj::Height, 3.0f);
  EXPECT_EQ(S->TheoreticalPlates(*peaks[0]), 0);
}

// ---------------------------------------------------------------- manual editing

class SpectrumEditTest : public SpectrumTest {
 protected:
  // 100 points at 1 Hz, so X equals the index everywhere: a peak of height 1 and sigma 5 at 50 on
  // a baseline of 0.1, and the method peak M at 52 with a window of 20.
  void SetUp() override {
    SpectrumTest::SetUp();
    TDocBuilder b;
    b.AddLine("A", GaussLine(100, 1, {{50, 5, 1}}, 0.1));  // X = 0 .. 99
    Set(b.Method(), TVXMObj::DefDataName, std::string("A"));
    b.AddMethodPeak("M", 52, 20);
    Open(b);
  }
  // A segment between the points at the truncated indices of x1 and x2.
  TVXObj* Segment(double x1, double x2) { return S->DefineBaseline(At(int32_t(x1)), At(int32_t(x2))); }
  // The ends of peak records or baseline segments alike, chosen by the record type, so one
  // comparison covers both.
  static std::vector<std::pair<float, float>> Ends(const std::vector<TVXObj*>& recs) {
    std::vector<std::pair<float, float>> out;
    for (TVXObj* r : recs)
      out.push_back(r->RecID() == VXPRID ? std::pair{Get(*r, TVXPRObj::X1), Get(*r, TVXPRObj::X2)}
                                         : std::pair{Get(*r, TVXBRObj::X1), Get(*r, TVXBRObj::X2)});
    return out;
  }
};

TEST_F(SpectrumEditTest, DefinePeakTakesTheLowerIndexAsStartAndNamesIt) {
  // The ends are given in reverse; the lower index becomes the start.
  TVXObj* p = S->DefinePeak(At(60), At(40));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Get(*p, TVXPRObj::X1), 40);
  EXPECT_EQ(Get(*p, TVXPRObj::Index1), 40);
  EXPECT_EQ(Get(*p, TVXPRObj::X2), 60);
  EXPECT_EQ(Get(*p, TVXPRObj::Index2), 60);
  EXPECT_FLOAT_EQ(Get(*p, TVXPRObj::Y1), At(40).Y);
  EXPECT_EQ(Get(*p, TVXPRObj::DataName), "A");
  EXPECT_EQ(Get(*p, TVXPRObj::PeakName), "M");
  // Without a segment under the ends the baseline values are the points themselves.
  EXPECT_FLOAT_EQ(Get(*p, TVXPRObj::BaseY1), At(40).Y);
  EXPECT_FLOAT_EQ(Get(*p, TVXPRObj::BaseY2), At(60).Y);
  S->RecalcPeaks();
  EXPECT_EQ(Get(*p, TVXPRObj::X), 50);
  // The ends at 40 and 60 lie two sigma out, each exp(-2) ≈ 0.135 above the baseline, so the
  // height over the line joining them is about 0.865.
  EXPECT_NEAR(Get(*p, TVXPRObj::Height), 1 - std::exp(-2.0), 1e-5);  // over the line between the ends
  EXPECT_EQ(S->DefinePeak(At(30), At(30)), nullptr);  // no width: nothing
  EXPECT_EQ(PeaksOf(*Doc).size(), 1u);
}

TEST_F(SpectrumEditTest, AnEndBeyondTheLastPointTakesThePointCountAsIndex) {
  // Found as the data lookup finds it: the last point, and the index one past it.
  TVXObj* p = S->DefinePeak(At(40), TIndexedPoint{150, 0, 150});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Get(*p, TVXPRObj::X2), 99);
  EXPECT_EQ(Get(*p, TVXPRObj::Index2), 100);
  TChromPoint found;
  int32_t index = -1;
  ASSERT_TRUE(Doc->FindPoint(150, found, index));
  EXPECT_EQ(index, 100);
  S->RecalcPeaks();  // the parameters stop at the last point
  // The width runs from 40 to the last point at 99: 59.
  EXPECT_EQ(Get(*p, TVXPRObj::Width), 59);
  EXPECT_EQ(Get(*p, TVXPRObj::X), 50);
  // Moved so far that both ends land on the last point: no width left, nothing moves.
  EXPECT_FALSE(S->MovePeak(*p, 98.5));
  EXPECT_EQ(Get(*p, TVXPRObj::X1), 40);
}

TEST_F(SpectrumEditTest, ASegmentsMiddleIsSetWhenItIsMadeAndStaysWhenItsEndsMove) {
  TVXObj* s = Segment(10, 90);
  // The middle is set at creation: (10 + 90) / 2 = 50.
  EXPECT_EQ(Get(*s, TVXBRObj::X), 50);
  ASSERT_TRUE(S->MoveBaselineEnd(*s, 70, true, false));
  ASSERT_TRUE(S->MoveBaselineStart(*s, 30));
  EXPECT_EQ(Ends({s}), (std::vector<std::pair<float, float>>{{30, 70}}));
  EXPECT_EQ(Get(*s, TVXBRObj::X), 50);
  TVXObj* piece = S->SplitBaseline(*s, 60);
  ASSERT_NE(piece, nullptr);
  // The piece from 60 to 70 gets its own middle, 65, while s keeps 50.
  EXPECT_EQ(Get(*piece, TVXBRObj::X), 65);  // made from 60 to 70
  EXPECT_EQ(Get(*s, TVXBRObj::X), 50);
}

// Grouping joins a to b; the split must hand that join on to the piece that now borders b.
TEST_F(SpectrumEditTest, SplittingAGroupedSegmentKeepsTheJoinToItsRightNeighbour) {
  TVXObj* a = Segment(10, 40);
  TVXObj* b = Segment(50, 90);
  a->SetFlag(rfSelected, true);
  b->SetFlag(rfSelected, true);
  S->GroupSelected();  // a now ends where b starts, joined to it
  ASSERT_TRUE(Get(*a, TVXBRObj::GroupedRight));
  // After grouping a runs to 50, so the split leaves a from 10 to 30 and the piece from 30 to 50.
  TVXObj* piece = S->SplitBaseline(*a, 30);
  ASSERT_NE(piece, nullptr);
  // The piece is b's neighbour now and carries the join, so that b's left join has a partner.
  EXPECT_EQ(SegmentsOf(*Doc), (std::vector<TVXObj*>{a, piece, b}));
  EXPECT_TRUE(Get(*piece, TVXBRObj::GroupedLeft));
  EXPECT_TRUE(Get(*piece, TVXBRObj::GroupedRight));
  EXPECT_TRUE(Get(*a, TVXBRObj::GroupedRight));
  EXPECT_TRUE(Get(*b, TVXBRObj::GroupedLeft));
}

TEST_F(SpectrumEditTest, MovingAPeakAndItsEnds) {
  TVXObj* p = S->DefinePeak(At(40), At(60));
  ASSERT_NE(p, nullptr);
  // MovePeak shifts both ends by the distance from the left end to 45, 5 here.
  ASSERT_TRUE(S->MovePeak(*p, 45));  // by 5
  EXPECT_EQ(Ends({p}), (std::vector<std::pair<float, float>>{{45, 65}}));
  EXPECT_EQ(Get(*p, TVXPRObj::Index1), 45);
  EXPECT_EQ(Get(*p, TVXPRObj::Index2), 65);
  // The cases run in order on the same peak, each starting from the ends the case before it left.
  struct {
    double X;
    bool Right, Moved;
    float X1, X2;
  } cases[] = {
      {70, true, true, 45, 70},     {30, true, false, 45, 70},  // the right end never crosses the left
      {45, true, false, 45, 70},    {50.3, false, true, 51, 70},  // snapped to the next point
      {80, false, false, 51, 70},   {70, false, false, 51, 70},  // nor the left the right
      {-10, false, true, 0, 70},    {500, true, true, 0, 99},  // snapped onto the line's ends
  };
  for (auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.Right ? "right" : "left") << " end to " << c.X);
    EXPECT_EQ(S->MovePeakEnd(*p, c.X, c.Right), c.Moved);
    EXPECT_EQ(Get(*p, TVXPRObj::X1), c.X1);
    EXPECT_EQ(Get(*p, TVXPRObj::X2), c.X2);
    EXPECT_EQ(Get(*p, TVXPRObj::Index1), int32_t(c.X1));
    EXPECT_EQ(Get(*p, TVXPRObj::Index2), int32_t(c.X2));
  }
}

TEST_F(SpectrumEditTest, DefineBaselineSnapsAndRefusesNoWidth) {
  TVXObj* s = S->DefineBaseline(At(90), At(10));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Ends({s}), (std::vector<std::pair<float, float>>{{10, 90}}));
  EXPECT_FLOAT_EQ(Get(*s, TVXBRObj::Y1), At(10).Y);
  EXPECT_FLOAT_EQ(Get(*s, TVXBRObj::Y2), At(90).Y);
  EXPECT_FLOAT_EQ(Get(*s, TVXBRObj::X), 50);
  EXPECT_EQ(Get(*s, TVXBRObj::DataName), "A");
  EXPECT_EQ(S->DefineBaseline(At(20), At(20)), nullptr);
  // A peak on the segment takes its baseline values from it.
  TVXObj* p = S->DefinePeak(At(30), At(70));
  // The segment's line at 30, a quarter of the way from 10 to 90: (30 - 10) / 80 = 0.25.
  const double base30 = At(10).Y + (30 - 10) * (At(90).Y - At(10).Y) / 80;
  EXPECT_NEAR(Get(*p, TVXPRObj::BaseY1), base30, 1e-6);
  // A start at 95 would lie past the end at 90, so nothing moves.
  EXPECT_FALSE(S->MoveBaselineStart(*s, 95));
  // 20.5 snaps to the next point, 21.
  ASSERT_TRUE(S->MoveBaselineStart(*s, 20.5));
  EXPECT_EQ(Get(*s, TVXBRObj::X1), 21);
  // An end at 15 would lie before the start at 21.
  EXPECT_FALSE(S->MoveBaselineEnd(*s, 15, true, false));
  ASSERT_TRUE(S->MoveBaselineEnd(*s, 80, true, false));
  EXPECT_EQ(Get(*s, TVXBRObj::X2), 80);
}

// The third argument picks the right end (true) or the left, the fourth carries the neighbour that
// shares that end along with it.
TEST_F(SpectrumEditTest, MoveBaselineEndCarriesTheNeighbour) {
  TVXObj* a = Segment(10, 40);
  TVXObj* b = Segment(40, 90);
  ASSERT_TRUE(S->MoveBaselineEnd(*a, 45, true, true));
  EXPECT_EQ(Ends({a, b}), (std::vector<std::pair<float, float>>{{10, 45}, {45, 90}}));
  ASSERT_TRUE(S->MoveBaselineEnd(*b, 30, false, true));
  EXPECT_EQ(Ends({a, b}), (std::vector<std::pair<float, float>>{{10, 30}, {30, 90}}));
  // Without carrying, only a moves, and it now ends at 35 past b's start at 30.
  ASSERT_TRUE(S->MoveBaselineEnd(*a, 35, true, false));
  EXPECT_EQ(Ends({a, b}), (std::vector<std::pair<float, float>>{{10, 35}, {30, 90}}));
}

TEST_F(SpectrumEditTest, SplitThenMergeRestoresTheSegment) {
  TVXObj* s = Segment(10, 90);
  // The flag starts known false, so the check after the merge shows the merged segment took the
  // follower's flag rather than the one the split set.
  Set(*s, TVXBRObj::GroupedRight, false);
  TVXObj* later = Segment(92, 98);
  EXPECT_EQ(S->SplitBaseline(*s, 10), nullptr);  // at an end: nothing
  EXPECT_EQ(S->SplitBaseline(*s, 90), nullptr);
  // 49.5 snaps to the point at 50, where both pieces meet.
  TVXObj* piece = S->SplitBaseline(*s, 49.5);
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(Ends({s, piece}), (std::vector<std::pair<float, float>>{{10, 50}, {50, 90}}));
  EXPECT_TRUE(Get(*s, TVXBRObj::GroupedRight));
  EXPECT_FALSE(Get(*s, TVXBRObj::GroupedLeft));
  EXPECT_TRUE(Get(*piece, TVXBRObj::GroupedLeft));
  EXPECT_FALSE(Get(*piece, TVXBRObj::GroupedRight));
  EXPECT_EQ(Get(*piece, TVXBRObj::DataName), "A");
  // The pieces stay neighbours in the list, so merging them gives the segment back.
  EXPECT_EQ(SegmentsOf(*Doc), (std::vector<TVXObj*>{s, piece, later}));
  s->SetFlag(rfSelected, true);
  piece->SetFlag(rfSelected, true);
  S->MergeSelected();
  EXPECT_EQ(SegmentsOf(*Doc), (std::vector<TVXObj*>{s, later}));
  EXPECT_EQ(Ends({s, later}), (std::vector<std::pair<float, float>>{{10, 90}, {92, 98}}));
  EXPECT_FALSE(Get(*s, TVXBRObj::GroupedRight));  // the follower's flag
}

// Three selected segments in a row and an unselected d; merging joins each selected segment with
// the selected one after it.
TEST_F(SpectrumEditTest, MergeSelectedJoinsRunsOfSelectedSegments) {
  TVXObj* a = Segment(0, 20);
  TVXObj* b = Segment(25, 40);
  TVXObj* c = Segment(45, 60);
  TVXObj* d = Segment(70, 80);
  for (TVXObj* r : {a, b, c}) r->SetFlag(rfSelected, true);
  b->SetFlag(rfNoDelete, true);  // a follower that may not be deleted stays
  // b may not be deleted, so a cannot absorb it; b still absorbs c, giving 25 to 60.
  S->MergeSelected();
  EXPECT_EQ(Ends(SegmentsOf(*Doc)), (std::vector<std::pair<float, float>>{{0, 20}, {25, 60}, {70, 80}}));
  b->SetFlag(rfNoDelete, false);
  // Selection is kept after the first merge, so a and the widened b now join to 0 to 60.
  S->MergeSelected();
  EXPECT_EQ(Ends(SegmentsOf(*Doc)), (std::vector<std::pair<float, float>>{{0, 60}, {70, 80}}));
  EXPECT_EQ(SegmentsOf(*Doc).back(), d);
}

TEST_F(SpectrumEditTest, GroupAndUngroupSelected) {
  TVXObj* a = Segment(10, 30);
  TVXObj* b = Segment(40, 60);
  TVXObj* c = Segment(70, 90);
  a->SetFlag(rfSelected, true);
  b->SetFlag(rfSelected, true);
  // Only a and b are selected: a's end moves to b's start at 40 and takes its Y, and c stays
  // apart.
  S->GroupSelected();
  EXPECT_EQ(Ends({a, b, c}), (std::vector<std::pair<float, float>>{{10, 40}, {40, 60}, {70, 90}}));
  EXPECT_FLOAT_EQ(Get(*a, TVXBRObj::Y2), Get(*b, TVXBRObj::Y1));
  EXPECT_TRUE(Get(*a, TVXBRObj::GroupedRight));
  EXPECT_TRUE(Get(*b, TVXBRObj::GroupedLeft));
  EXPECT_FALSE(Get(*b, TVXBRObj::GroupedRight));
  EXPECT_FALSE(Get(*c, TVXBRObj::GroupedLeft));
  S->UngroupSelected();
  for (TVXObj* r : {a, b}) {
    EXPECT_FALSE(Get(*r, TVXBRObj::GroupedLeft));
    EXPECT_FALSE(Get(*r, TVXBRObj::GroupedRight));
  }
}

TEST_F(SpectrumEditTest, GroupingNeverInvertsASegment) {
  // Segments drawn out of order: the later one comes first in the list.
  TVXObj* late = Segment(60, 90);
  TVXObj* early = Segment(10, 30);
  late->SetFlag(rfSelected, true);
  early->SetFlag(rfSelected, true);
  S->GroupSelected();
  // Grouping and merging take the two segments in order of X, not of the list, so both stay with
  // X1 before X2.
  S->MergeSelected();
  for (TVXObj* s : SegmentsOf(*Doc)) EXPECT_LT(Get(*s, TVXBRObj::X1), Get(*s, TVXBRObj::X2));
}

TEST_F(SpectrumEditTest, CopySelectedToTheMethod) {
  TVXObj* a = Segment(10, 30);
  Segment(40, 60);
  a->SetFlag(rfSelected, true);
  // Only the selected segment from 10 to 30 goes to the method's exclusions, without its selection
  // flag.
  S->CopySelectedBaselineToMethod();
  auto excluded = Children(Doc->MethodBaseline(), VXBRID);
  ASSERT_EQ(excluded.size(), 1u);
  EXPECT_EQ(Get(*excluded[0], TVXBRObj::X1), 10);
  EXPECT_EQ(Get(*excluded[0], TVXBRObj::X2), 30);
  EXPECT_FALSE(excluded[0]->HasFlags(rfSelected));

  TVXObj* p = S->DefinePeak(At(40), At(60));
  TVXObj* q = S->DefinePeak(At(70), At(80));
  // RecalcPeaks sets the apex of p at 50, which the method copy below carries.
  S->RecalcPeaks();
  Set(*p, TVXPRObj::PeakName, std::string("renamed"));
  p->SetFlag(rfSelected, true);
  // p was assigned from M when defined, so the copy replaces M and the method still has one peak;
  // q is unselected and not copied.
  S->CopySelectedPeaksToMethod();
  // The method peak the selected peak was assigned from is replaced by a copy of it.
  auto method = Children(Doc->MethodPeaks(), VXPRID);
  ASSERT_EQ(method.size(), 1u);
  EXPECT_EQ(Get(*method[0], TVXPRObj::PeakName), "renamed");
  EXPECT_EQ(Get(*method[0], TVXPRObj::X), 50);
  EXPECT_EQ(Get(*method[0], TVXPRObj::X1), 40);
  EXPECT_FALSE(method[0]->HasFlags(rfSelected));
  (void)q;
}

TEST_F(SpectrumEditTest, ZeroLengthSegmentsAndPeaksStayDefined) {
  TDocBuilder b;
  b.AddLine("A", GaussLine(100, 1, {{50, 5, 1}}, 0.1));
  Set(b.Method(), TVXMObj::DefDataName, std::string("A"));
  // Both records are added directly, as DefineBaseline and DefinePeak refuse ends of no width.
  TVXObj* s = b.Baseline().Add(VXBRID);
  Set(*s, TVXBRObj::X1, 50.0f);
  Set(*s, TVXBRObj::X2, 50.0f);
  Set(*s, TVXBRObj::Y1, 0.5f);
  Set(*s, TVXBRObj::DataName, std::string("A"));
  TVXObj& p = b.AddPeak("flat", 0);
  Set(p, TVXPRObj::DataName, std::string("A"));
  Set(p, TVXPRObj::X1, 50.0f);
  Set(p, TVXPRObj::X2, 50.0f);
  Set(p, TVXPRObj::Index1, 50);
  Set(p, TVXPRObj::Index2, 50);
  Set(p, TVXPRObj::Height, 0.25f);
  Open(b, "zero.VXF");
  // The zero-length segment covers only X 50; at 51 there is no baseline.
  EXPECT_EQ(S->BaselineAt("A", 50).value_or(-1), 0);
  EXPECT_FALSE(S->BaselineAt("A", 51).has_value());
  TVXObj& peak = *PeaksOf(*Doc)[0];
  // Snapping and recomputing a peak of no width must keep its values finite and defined.
  S->SnapPeakEnds(peak);
  S->RecalcPeaks();
  EXPECT_EQ(Get(peak, TVXPRObj::Width), 0);
  EXPECT_EQ(Get(peak, TVXPRObj::Height), 0.25f);  // no width: the height stays
  EXPECT_TRUE(std::isfinite(Get(peak, TVXPRObj::AreaSize)));
  EXPECT_EQ(S->TheoreticalPlates(peak), 0);
  // Autodetection on a zero-length method exclusion changes nothing.
  TVXObj* e = Doc->MethodBaseline().Add(VXBRID);
  Set(*e, TVXBRObj::X1, 30.0f);
  Set(*e, TVXBRObj::X2, 30.0f);
  // Autodetection runs over the whole document again, here next to the zero-length records above.
  S->AutodetectPeaks();
  for (TVXObj* r : PeaksOf(*Doc)) EXPECT_TRUE(std::isfinite(Get(*r, TVXPRObj::AreaSize)));
}

TEST_F(SpectrumEditTest, DataMathRecomputesThePeaks) {
  TVXObj* p = S->DefinePeak(At(30), At(70));
  S->RecalcPeaks();
  // Height and baseline value are taken before the data math changes Y.
  const float height = Get(*p, TVXPRObj::Height);
  const float base = Get(*p, TVXPRObj::BaseY1);
  Doc->SetMath(2, 2);  // Y doubled; the baseline values stored at the ends may stay
  // The tolerance allows for the stored baseline value at the ends not being doubled with the
  // data.
  EXPECT_NEAR(Get(*p, TVXPRObj::Height), 2 * height, base + 1e-5);
  // With the math set back, the recomputed height returns to the first value.
  Doc->SetMath(0, 0);
  EXPECT_FLOAT_EQ(Get(*p, TVXPRObj::Height), height);
}

}  // namespace
}  // namespace elx
