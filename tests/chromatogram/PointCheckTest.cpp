// Points that no evaluation can take: found with their index whether a line is checked whole or
// part by part, and refused by the evaluation of their line while the other lines go on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chromatogram/PointCheck.h"
#include "tests/chromatogram/ChromFixture.h"

namespace elx {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Ten points one second apart with one point replaced.
std::vector<TChromPoint> With(size_t index, TChromPoint p) {
  std::vector<TChromPoint> pts = test::Ramp(10);
  pts[index] = p;
  return pts;
}

TEST(PointCheck, FindsTheFirstFaultyPointAndCountsThem) {
  struct TRow {
    const char* Name;
    std::vector<TChromPoint> Points;
    size_t Faults;
    TPointFault First;
    size_t Index;
    std::string Text;
  };
  std::vector<TChromPoint> twoBad = With(3, {3, kNaN});
  twoBad[7] = {kInf, 7};
  std::vector<TChromPoint> backAfterGlitch = With(4, {kNaN, 4});
  backAfterGlitch[5] = {2.5f, 5};  // after 3 s, the last good time: the NaN did not move it
  const TRow rows[] = {
      {"clean", test::Ramp(10), 0, TPointFault::None, 0, ""},
      {"no points", {}, 0, TPointFault::None, 0, ""},
      {"equal times", {{0, 1}, {1, 2}, {1, 3}, {2, 4}}, 0, TPointFault::None, 0, ""},
      {"signal not a number", With(5, {5, kNaN}), 1, TPointFault::SignalNotANumber, 5, "point 5: signal is not a number"},
      {"signal infinite", With(9, {9, -kInf}), 1, TPointFault::SignalInfinite, 9, "point 9: signal is infinite"},
      {"time not a number", With(0, {kNaN, 0}), 1, TPointFault::TimeNotANumber, 0, "point 0: time is not a number"},
      {"time infinite", With(2, {kInf, 2}), 1, TPointFault::TimeInfinite, 2, "point 2: time is infinite"},
      {"time goes back", With(6, {4.5f, 6}), 1, TPointFault::TimeGoesBack, 6,
       "point 6: time goes back (4.5 s after 5 s)"},
      {"two faults", twoBad, 2, TPointFault::SignalNotANumber, 3, "point 3: signal is not a number (2 faulty points)"},
      {"back from the last good time", backAfterGlitch, 2, TPointFault::TimeNotANumber, 4,
       "point 4: time is not a number (2 faulty points)"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    const TPointCheck whole = CheckPoints(row.Points);
    EXPECT_EQ(whole.Count, row.Points.size());
    EXPECT_EQ(whole.FaultCount, row.Faults);
    EXPECT_EQ(whole.Clean(), row.Faults == 0);
    EXPECT_EQ(int(whole.FirstFault), int(row.First));
    if (row.Faults) {
      EXPECT_EQ(whole.FirstIndex, row.Index);
    }
    EXPECT_EQ(PointCheckText(whole), row.Text);
    // Part by part, as a long line is read or points are acquired: the same result.
    for (size_t part : {size_t(1), size_t(3), size_t(4)}) {
      TPointCheck parts;
      for (size_t first = 0; first < row.Points.size(); first += part)
        parts = CheckPoints(std::span(row.Points).subspan(first, std::min(part, row.Points.size() - first)), parts);
      EXPECT_EQ(parts.Count, whole.Count) << part;
      EXPECT_EQ(parts.FaultCount, whole.FaultCount) << part;
      EXPECT_EQ(parts.FirstIndex, whole.FirstIndex) << part;
      EXPECT_EQ(PointCheckText(parts), row.Text) << part;
    }
  }
  // One point at a time, as an acquisition takes them.
  EXPECT_EQ(PointFault({1, 1}, std::nullopt), TPointFault::None);
  EXPECT_EQ(PointFault({1, 1}, 1.0f), TPointFault::None);
  EXPECT_EQ(PointFault({0.5f, 1}, 1.0f), TPointFault::TimeGoesBack);
  EXPECT_EQ(PointFault({kNaN, kNaN}, 1.0f), TPointFault::TimeNotANumber);
}

// A document with a clean line and a line holding a point that is not a number.
class FaultyPoints : public test::TChromFixture {
 protected:
  std::string Build(size_t badIndex, TChromPoint bad) {
    test::TDocBuilder b;
    b.AddLine("Good", test::GaussLine(600, 5, {{200, 4, 1.0}, {400, 4, 0.5}}, 0.01));
    std::vector<TChromPoint> pts = test::GaussLine(600, 5, {{300, 4, 0.8}}, 0.01);
    pts[badIndex] = bad;
    b.AddLine("Bad", pts);
    return b.Save(Path("faulty.VXF"));
  }
};

TEST_F(FaultyPoints, AreToldOnOpeningAndRefusedByTheEvaluationOfTheirLine) {
  struct TRow {
    const char* Name;
    size_t Index;
    TChromPoint Point;
    std::string Fault;
  };
  const TRow rows[] = {
      {"signal not a number", 1500, {300, kNaN}, "point 1500: signal is not a number"},
      {"time infinite", 10, {kInf, 0.01f}, "point 10: time is infinite"},
      {"time goes back", 2000, {100, 0.01f}, "point 2000: time goes back (100 s after 399.8 s)"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::string file = Build(row.Index, row.Point);
    const std::string text = file + ": line \"Bad\": " + row.Fault + "; the line is not evaluated";
    Rec.LogLines.clear();
    TAcqData doc(file, TDataFile::dmReadOnly);
    EXPECT_TRUE(Logged("ERR: " + text)) << (Rec.LogLines.empty() ? "" : Rec.LogLines.back());
    TSpectrum spectrum(&doc);
    try {
      spectrum.AutodetectPeaks();
      ADD_FAILURE() << "the faulty line was evaluated";
    } catch (const EDataPoints& e) {
      EXPECT_EQ(std::string(e.what()), text);
    }
    // The good line has its two peaks, the faulty one none.
    int good = 0, bad = 0;
    for (TVXObj* p : test::PeaksOf(doc)) {
      const std::string line = Get(*p, TVXPRObj::DataName);
      (line == "Good" ? good : bad) += 1;
      EXPECT_TRUE(std::isfinite(Get(*p, TVXPRObj::AreaSize)));
    }
    EXPECT_EQ(good, 2);
    EXPECT_EQ(bad, 0);
    // Recomputing the peaks refuses the same way when a peak lies on the faulty line.
    TVXObj* onBad = doc.Peaks().Add(VXPRID);
    Set(*onBad, TVXPRObj::DataName, std::string("Bad"));
    Set(*onBad, TVXPRObj::X1, 250.0f);
    Set(*onBad, TVXPRObj::X2, 350.0f);
    Set(*onBad, TVXPRObj::Index1, 1250);
    Set(*onBad, TVXPRObj::Index2, 1750);
    Set(*onBad, TVXPRObj::AreaSize, 7.0f);
    EXPECT_THROW(spectrum.RecalcPeaks(), EDataPoints);
    EXPECT_EQ(Get(*onBad, TVXPRObj::AreaSize), 7.0f);  // kept, not computed over the faulty point
  }
}

TEST_F(FaultyPoints, CleanDocumentsAreQuiet) {
  test::TDocBuilder b;
  b.AddLine("Good", test::GaussLine(600, 5, {{200, 4, 1.0}}, 0.01));
  TAcqData doc(b.Save(Path("clean.VXF")), TDataFile::dmReadOnly);
  TSpectrum spectrum(&doc);
  EXPECT_TRUE(spectrum.AutodetectPeaks());
  EXPECT_FALSE(Logged("ERR: "));
  EXPECT_EQ(test::PeaksOf(doc).size(), 1u);
}

}  // namespace
}  // namespace elx
