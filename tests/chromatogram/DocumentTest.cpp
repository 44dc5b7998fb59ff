// The chromatogram document: data lines, point access, data math, truncation, time-axis repair,
// screen mapping, limits, opening, saving, closing and methods.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "records/foreign/ForeignErrors.h"
#include "tests/chromatogram/ChromFixture.h"

namespace elx {
namespace {

using test::Children;
using test::PeaksOf;
using test::Ramp;
using test::SegmentsOf;
using test::TDocBuilder;

// Used to build points, peaks and limits whose time or signal is undefined or infinite, the values
// the tests below check never reach the extents or the repaired time axis.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Collects every point the document delivers through its data math, so thinning or scaling set by
// SetMath shows in the result and the count can be below PointCount.
std::vector<TChromPoint> ReadAll(TAcqData& doc) {
  std::vector<TChromPoint> out;
  // Rewinds first, so the result does not depend on reads made earlier on the same document.
  doc.ResetRead();
  TChromPoint p;
  while (doc.ReadPoint(p)) out.push_back(p);
  return out;
}

// The stored points of a line, without the data math.
std::vector<TChromPoint> Raw(TAcqData& doc, int line) {
  // Reads the line's stored bytes directly, so SetMath transforms never apply here. Dividing by 8
  // takes each TChromPoint as two floats, the same size the SaveAs test checks with 5u * 8.
  TVXStream& s = doc.LineRc(line).Line->DataStream();
  std::vector<TChromPoint> out(size_t(s.Size() / 8));
  // The stream's position is saved and restored so a sequential read going on through that stream
  // carries on where it was.
  const uint64_t saved = s.Position();
  s.Seek(0);
  s.Read(out.data(), out.size() * 8);
  s.Seek(saved);
  return out;
}

// The operator's answer as the traces of the table rows name it.
const char* AnswerName(int answer) {
  // Used only to label SCOPED_TRACE output. Any value that is not yes, no or cancel, prOK
  // included, reads as "OK".
  return answer == prYes ? "yes" : answer == prNo ? "no" : answer == prCancel ? "cancel" : "OK";
}

// Checks all four extents at once and prints them on failure. Used after non-finite input and
// after calls on a document with no lines.
void ExpectFiniteExtents(const TAcqData& doc) {
  const TLimits& e = doc.Extents();
  EXPECT_TRUE(std::isfinite(e.MinX) && std::isfinite(e.MaxX) && std::isfinite(e.MinY) && std::isfinite(e.MaxY))
      << e.MinX << " " << e.MaxX << " " << e.MinY << " " << e.MaxY;
}

// Each test gets the fixture's temporary folder, recorded log and scripted operator, so a question
// the test did not queue with Expect fails it.
class DocumentTest : public test::TChromFixture {
 protected:
  // A document of one line named "A" with the given points.
  std::string OneLine(const std::vector<TChromPoint>& pts, const std::string& name = "doc.VXF") {
    // The builder also makes the method, peak and baseline lists, so the file is a full sample
    // with one line. The default name means a second call in one test overwrites the same file.
    TDocBuilder b;
    b.AddLine("A", pts);
    return b.Save(Path(name));
  }
};

// ---------------------------------------------------------------- lines and points

TEST_F(DocumentTest, DocumentWithoutLinesReadsNothingAndNeverCrashes) {
  // Without AddLine the sample still has its method and lists but no data line.
  TDocBuilder b;
  TAcqData doc(b.Save(Path("empty.VXF")), TDataFile::dmOpen);
  EXPECT_EQ(doc.LineCount(), 0);
  // -1 means no line is selected. Selecting index 0 when there are no lines keeps it at -1.
  EXPECT_EQ(doc.CurrentLine(), -1);
  doc.SelectLine(0);
  EXPECT_EQ(doc.CurrentLine(), -1);
  EXPECT_EQ(doc.PointCount(), 0);
  EXPECT_FALSE(doc.HasData());
  TChromPoint p{};
  int32_t index = -7;
  EXPECT_FALSE(doc.ReadPoint(p));
  EXPECT_FALSE(doc.ReadIndexedPoint(p, index));
  EXPECT_FALSE(doc.ReadPointAt(0, p));
  EXPECT_FALSE(doc.FindPoint(1.0, p, index));
  EXPECT_TRUE(doc.LinePoints(0).empty());
  // Each edit below is aimed at a line that does not exist. The test only requires that the calls
  // return and leave the extents finite.
  doc.SeekPoint(3);
  doc.AppendPoint({1, 1});
  doc.SetMath(2, 3);
  doc.MakeMathPermanent();
  doc.Truncate(10);
  // AutofixTimeAxis returns true when no line needed repair, and that holds trivially with no
  // lines.
  EXPECT_TRUE(doc.AutofixTimeAxis(true));
  ExpectFiniteExtents(doc);
  // Peak detection on no data reports false, and recalculation adds no peaks.
  TSpectrum s(&doc);
  EXPECT_FALSE(s.AutodetectPeaks());
  s.RecalcPeaks();
  EXPECT_TRUE(PeaksOf(doc).empty());
}

TEST_F(DocumentTest, LinesAreSelectedByIndexAndName) {
  TDocBuilder b;
  b.AddLine("A", Ramp(3));
  b.AddLine("B", Ramp(5));
  TAcqData doc(b.Save(Path("two.VXF")), TDataFile::dmOpen);
  ASSERT_EQ(doc.LineCount(), 2);
  EXPECT_EQ(doc.CurrentLine(), 0);  // line 0 is selected on opening
  EXPECT_EQ(doc.PointCount(), 3);
  struct {
    int Select;
    int Current;
  } byIndex[] = {{1, 1}, {2, -1}, {-1, -1}, {0, 0}};
  for (auto& c : byIndex) {
    SCOPED_TRACE(c.Select);
    doc.SelectLine(c.Select);
    EXPECT_EQ(doc.CurrentLine(), c.Current);
  }
  doc.SelectLineByName("B");
  EXPECT_EQ(doc.CurrentLine(), 1);
  EXPECT_EQ(doc.PointCount(), 5);
  // An unknown name leaves the previous selection in place rather than deselecting.
  doc.SelectLineByName("nonesuch");
  EXPECT_EQ(doc.CurrentLine(), 1);  // unchanged
  // The user line is set by name and logged with its old and new index. The expected log text
  // shows both are 0 here.
  doc.SetUsrDataIndex("A");
  EXPECT_EQ(doc.UsrDataIndex(), 0);
  EXPECT_TRUE(Logged("UsrDataIndex: old=0 new=0"));
  doc.SelectLine(1);
  doc.RestoreUsrLine();
  EXPECT_EQ(doc.CurrentLine(), 0);
}

TEST_F(DocumentTest, FindPointGivesTheFirstPointNotBeforeTheTime) {
  // X = 10, 20, ... 100.
  TAcqData doc(OneLine(Ramp(10, 10, 10)), TDataFile::dmOpen);
  // The point found is the first whose X is not below the time. For example, 10.5 skips X = 10 and
  // gives X = 20 at index 1, and any time before the first point gives index 0.
  struct {
    double X;
    int32_t Index;
    float FoundX;
  } cases[] = {
      {-5, 0, 10}, {5, 0, 10}, {10, 0, 10}, {10.5, 1, 20}, {20, 1, 20}, {99.9, 9, 100}, {100, 9, 100},
      // Beyond the last point: the last point, with the index one past it.
      {100.1, 10, 100}, {1e9, 10, 100},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.X);
    // The lambda lets ASSERT_TRUE end only this case, so the remaining cases still run after a
    // failure.
    [&] {
      TChromPoint p{};
      int32_t index = -1;
      ASSERT_TRUE(doc.FindPoint(c.X, p, index));
      EXPECT_EQ(index, c.Index);
      EXPECT_EQ(p.X, c.FoundX);
    }();
  }
  // Searching does not change the line's point count.
  EXPECT_EQ(doc.PointCount(), 10);
}

TEST_F(DocumentTest, SequentialAndRandomReads) {
  TAcqData doc(OneLine(Ramp(10)), TDataFile::dmOpen);
  TChromPoint p{};
  int32_t index = -1;
  ASSERT_TRUE(doc.ReadIndexedPoint(p, index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(p.Y, 0);
  // Here a non-negative argument acts as an absolute index. After point 0 is read the position is
  // 1, yet the next read gives point 7.
  doc.SeekPoint(7);
  ASSERT_TRUE(doc.ReadIndexedPoint(p, index));
  EXPECT_EQ(index, 7);
  EXPECT_EQ(p.Y, 7);
  doc.SeekPoint(-3);  // back three points from the position after point 7
  ASSERT_TRUE(doc.ReadIndexedPoint(p, index));
  EXPECT_EQ(p.Y, 5);
  EXPECT_EQ(index, 5);
  // Random reads accept only 0 to PointCount - 1. Both -1 and 10 fail on this 10-point line.
  EXPECT_FALSE(doc.ReadPointAt(-1, p));
  EXPECT_FALSE(doc.ReadPointAt(10, p));
  ASSERT_TRUE(doc.ReadPointAt(9, p));
  EXPECT_EQ(p.Y, 9);
  // WritePointAt overwrites the stored point in place, and the read straight after it sees the new
  // Y.
  doc.WritePointAt(2, {2, 42});
  ASSERT_TRUE(doc.ReadPointAt(2, p));
  EXPECT_EQ(p.Y, 42);
}

// ---------------------------------------------------------------- data math

TEST_F(DocumentTest, DiluteDeliversEveryNthPointThenEnds) {
  TAcqData doc(OneLine(Ramp(10)), TDataFile::dmOpen);
  // Kind 5 delivers every Count-th point, counting from 1. With Count 3 that is points 3, 6 and 9,
  // read as Y = 2, 5, 8. 2.6 rounds to 3, and 11 exceeds the 10 points, so nothing is delivered.
  struct {
    double Count;
    std::vector<float> Ys;  // Y = 0-based index
  } cases[] = {
      {3, {2, 5, 8}},  // points 3, 6 and 9 counted from 1
      {2.6, {2, 5, 8}},  // rounded
      {5, {4, 9}},
      {1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},  // values below 1 give 1
      {-4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {11, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Count);
    // Kind 0 clears all math, so each case starts from plain data instead of adding to the
    // previous case's settings.
    doc.SetMath(0, 0);
    doc.SetMath(5, c.Count);
    // Thinning counts as active even when the count (1, 0 or -4) delivers every point.
    EXPECT_TRUE(doc.MathActive());
    auto pts = ReadAll(doc);
    std::vector<float> ys;
    for (auto& p : pts) ys.push_back(p.Y);
    EXPECT_EQ(ys, c.Ys);
    TChromPoint p;
    // Once the thinned points are exhausted, further reads keep failing.
    EXPECT_FALSE(doc.ReadPoint(p));
  }
  doc.SetMath(5, 3);
  doc.ResetRead();
  TChromPoint p;
  int32_t index = -1;
  // With thinning by 3 the reported index runs 0, 1, 2 and not 2, 5, 8.
  for (int32_t want = 0; want < 3; ++want) {
    SCOPED_TRACE(::testing::Message() << "read " << want);
    [&] {
      ASSERT_TRUE(doc.ReadIndexedPoint(p, index));
      EXPECT_EQ(index, want);  // the index counts delivered points
    }();
  }
}

TEST_F(DocumentTest, MathTransformsEveryReadAndCancels) {
  struct TStep {
    int Kind;
    double Value;
  };
  // Point 3 is (3, 3) before math. Kind 1 multiplies X, kind 3 adds to X, kind 2 multiplies Y and
  // kind 4 adds to Y, multiplying before adding: 3*2+1 = 7 and 3*10-1 = 29. Kind 0 clears
  // everything, and unknown kind 9 changes nothing and leaves math inactive.
  struct {
    std::vector<TStep> Steps;
    TChromPoint Point3;  // point 3 of X = i, Y = i
    bool Active;
  } cases[] = {
      {{{1, 2}}, {6, 3}, true},
      {{{1, 2}, {3, 1}}, {7, 3}, true},
      {{{2, 10}}, {3, 30}, true},
      {{{2, 10}, {4, -1}}, {3, 29}, true},
      {{{3, 0.5}, {4, 0.25}}, {3.5, 3.25}, true},
      {{{1, 2}, {2, 10}, {0, 0}}, {3, 3}, false},
      {{{9, 5}}, {3, 3}, false},  // unknown kind: nothing
  };
  TAcqData doc(OneLine(Ramp(10)), TDataFile::dmOpen);
  for (auto& c : cases) {
    ::testing::Message steps;
    steps << "math";
    for (auto& s : c.Steps) steps << " " << s.Kind << ":" << s.Value;
    SCOPED_TRACE(steps);
    [&] {
      doc.SetMath(0, 0);
      for (auto& s : c.Steps) doc.SetMath(s.Kind, s.Value);
      EXPECT_EQ(doc.MathActive(), c.Active);
      TChromPoint p{};
      // The same point is read three ways, by index, sequentially after a seek, and through
      // LinePoints. Each path must apply the math.
      ASSERT_TRUE(doc.ReadPointAt(3, p));
      EXPECT_FLOAT_EQ(p.X, c.Point3.X);
      EXPECT_FLOAT_EQ(p.Y, c.Point3.Y);
      doc.ResetRead();
      doc.SeekPoint(3);
      ASSERT_TRUE(doc.ReadPoint(p));
      EXPECT_FLOAT_EQ(p.X, c.Point3.X);
      EXPECT_FLOAT_EQ(p.Y, c.Point3.Y);
      auto line = doc.LinePoints(0);
      EXPECT_FLOAT_EQ(line[3].Y, c.Point3.Y);
    }();
  }
  // The search runs on the transformed times.
  doc.SetMath(0, 0);
  // X becomes 2i, so the first time not below 7 is X = 8 at index 4.
  doc.SetMath(1, 2);
  TChromPoint p{};
  int32_t index = -1;
  ASSERT_TRUE(doc.FindPoint(7, p, index));
  EXPECT_EQ(index, 4);
  EXPECT_EQ(p.X, 8);
}

TEST_F(DocumentTest, MakeMathPermanentRewritesTheLineOnce) {
  const std::string path = OneLine(Ramp(10));
  {
    TAcqData doc(path, TDataFile::dmOpen);
    // X is set to 2i+1 and Y to 10i-1. After MakeMathPermanent these values are in the stored
    // stream and math is switched off.
    doc.SetMath(1, 2);
    doc.SetMath(3, 1);
    doc.SetMath(2, 10);
    doc.SetMath(4, -1);
    doc.MakeMathPermanent();
    EXPECT_FALSE(doc.MathActive());
    auto raw = Raw(doc, 0);
    ASSERT_EQ(raw.size(), 10u);
    for (int i = 0; i < 10; ++i) {
      EXPECT_FLOAT_EQ(raw[size_t(i)].X, 2 * i + 1);
      EXPECT_FLOAT_EQ(raw[size_t(i)].Y, 10 * i - 1);
    }
    // Reading does not apply the math a second time.
    TChromPoint p{};
    // Point 3 reads 29, which is 10*3-1 once. Applying the math again would give 289.
    ASSERT_TRUE(doc.ReadPointAt(3, p));
    EXPECT_FLOAT_EQ(p.Y, 29);
    EXPECT_TRUE(doc.Modified());
  }
  // A named document that changed is saved when it is let go.
  TAcqData again(path, TDataFile::dmOpen);
  TChromPoint p{};
  ASSERT_TRUE(again.ReadPointAt(3, p));
  EXPECT_FLOAT_EQ(p.X, 7);
}

// ---------------------------------------------------------------- truncation

TEST_F(DocumentTest, TruncateKeepsTheFirstPointLaterThanTheTime) {
  // Each line keeps its points up to and including the first one later than the time. At 4.5 line
  // A keeps 0..5 (6 points) and line B keeps 0, 2, 4, 6 (4 points). With no later point the line
  // stays whole, as at 9 for A. A time of 0 or below empties both lines.
  struct {
    double At;
    size_t KeptA, KeptB;  // A: X = 0 .. 9, B: X = 0, 2, .. 18
  } cases[] = {
      {4.5, 6, 4}, {4, 6, 4}, {0.5, 2, 2}, {9, 10, 6}, {100, 10, 10}, {0, 0, 0}, {-3, 0, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.At);
    TDocBuilder b;
    b.AddLine("A", Ramp(10));
    b.AddLine("B", Ramp(10, 2));
    TAcqData doc(b.Save(Path("t.VXF")), TDataFile::dmOpen);
    doc.Truncate(c.At);
    EXPECT_EQ(Raw(doc, 0).size(), c.KeptA);
    EXPECT_EQ(Raw(doc, 1).size(), c.KeptB);
    doc.SelectLine(0);
    EXPECT_EQ(doc.PointCount(), int32_t(c.KeptA));
    // The document is marked modified only when some line lost points, so the case at 100 leaves
    // it clean.
    EXPECT_EQ(doc.Modified(), c.KeptA != 10 || c.KeptB != 10);
    doc.FileObj().SetModified(false);  // no autosave between the cases
  }
}

TEST_F(DocumentTest, TruncateDeletesLaterPeaksAndSegments) {
  TDocBuilder b;
  b.AddLine("A", Ramp(10));
  // Each X1 gets both an analysis peak and a baseline segment one second long.
  for (double x1 : {2.0, 4.5, 5.0, 6.0}) {
    TVXObj& p = b.AddPeak("p" + std::to_string(x1), 1);
    Set(p, TVXPRObj::X1, float(x1));
    TVXObj* s = b.Baseline().Add(VXBRID);
    Set(*s, TVXBRObj::X1, float(x1));
    Set(*s, TVXBRObj::X2, float(x1 + 1));
  }
  TAcqData doc(b.Save(Path("t.VXF")), TDataFile::dmOpen);
  doc.Truncate(4.5);
  std::vector<float> peaks, segments;
  for (TVXObj* p : PeaksOf(doc)) peaks.push_back(Get(*p, TVXPRObj::X1));
  for (TVXObj* s : SegmentsOf(doc)) segments.push_back(Get(*s, TVXBRObj::X1));
  EXPECT_EQ(peaks, (std::vector<float>{2, 4.5}));  // peaks whose X1 is greater than the time go
  EXPECT_EQ(segments, (std::vector<float>{2}));    // segments whose X1 is not less than it go
  // The kept data ends at X = 5, the first point later than 4.5.
  EXPECT_EQ(Raw(doc, 0).back().X, 5);
}

TEST_F(DocumentTest, TruncateAtAnUndefinedTimeKeepsTheData) {
  TAcqData doc(OneLine(Ramp(10)), TDataFile::dmOpen);
  // An undefined time cuts nothing and does not mark the document modified.
  doc.Truncate(std::nan(""));
  EXPECT_EQ(Raw(doc, 0).size(), 10u);
  EXPECT_FALSE(doc.Modified());
}

// ---------------------------------------------------------------- time axis

TEST_F(DocumentTest, AutofixRepairsGapsAndLeavesLinesWithoutAStep) {
  // The rule shown by the cases: the step comes from the first two points. When that step is
  // finite and positive, a later gap wider than twice the step, or an undefined time, is rewritten
  // to continue the grid. The gap case 0, 1, 2, 10, 11 becomes 0..4, while a gap of exactly twice
  // the step is kept. Lines with a zero, negative, undefined or infinite first step, or an
  // infinite first time, and lines of one or two points are unchanged and reported clean.
  struct {
    const char* What;
    std::vector<float> Xs, Fixed;
    bool Clean;
  } cases[] = {
      {"gap", {0, 1, 2, 10, 11}, {0, 1, 2, 3, 4}, false},
      {"late single point", {0, 1, 2, 3, 9}, {0, 1, 2, 3, 4}, false},
      {"step of twice exactly", {0, 1, 3, 4}, {0, 1, 3, 4}, true},
      {"undefined time inside", {0, 1, kNaN, 3}, {0, 1, 2, 3}, false},
      {"clean", {0, 0.5f, 1, 1.5f}, {0, 0.5f, 1, 1.5f}, true},
      {"two points", {0, 5}, {0, 5}, true},
      {"one point", {3}, {3}, true},
      {"zero step", {1, 1, 5, 6}, {1, 1, 5, 6}, true},
      {"negative step", {5, 4, 10, 20}, {5, 4, 10, 20}, true},
      {"undefined step", {kNaN, 1, 2, 9}, {kNaN, 1, 2, 9}, true},
      {"infinite step", {0, kInf, 2, 9}, {0, kInf, 2, 9}, true},
      {"first time infinite", {-kInf, 1, 2, 9}, {-kInf, 1, 2, 9}, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.What);
    [&] {
      std::vector<TChromPoint> pts;
      for (float x : c.Xs) pts.push_back({x, 1});
      TAcqData doc(OneLine(pts), TDataFile::dmOpen);
      // Without write the line stays as it is.
      EXPECT_EQ(doc.AutofixTimeAxis(false), c.Clean);
      auto same = Raw(doc, 0);
      for (size_t i = 0; i < pts.size(); ++i)
        EXPECT_TRUE(same[i].X == pts[i].X || (std::isnan(same[i].X) && std::isnan(pts[i].X)));
      EXPECT_EQ(doc.AutofixTimeAxis(true), c.Clean);
      auto fixed = Raw(doc, 0);
      ASSERT_EQ(fixed.size(), c.Fixed.size());
      for (size_t i = 0; i < fixed.size(); ++i) {
        if (std::isnan(c.Fixed[i]))
          EXPECT_TRUE(std::isnan(fixed[i].X)) << i;
        else
          EXPECT_EQ(fixed[i].X, c.Fixed[i]) << i;
        // Only times are repaired, and every signal value stays 1.
        EXPECT_EQ(fixed[i].Y, 1) << i;
      }
      // The document counts as modified exactly when a repair was written.
      EXPECT_EQ(doc.Modified(), !c.Clean);
      doc.FileObj().SetModified(false);
    }();
  }
}

TEST_F(DocumentTest, AutofixMarksOnlyTheLinesItRepairs) {
  TDocBuilder b;
  b.AddLine("gap", {{0, 0}, {1, 0}, {2, 0}, {9, 0}});
  b.AddLine("zero step", {{1, 0}, {1, 0}, {8, 0}});
  b.AddLine("clean", {{0, 0}, {1, 0}, {2, 0}});
  TAcqData doc(b.Save(Path("lines.VXF")), TDataFile::dmOpen);
  // One line needing repair makes the whole call report false. Only the gap line is marked
  // modified, and the zero-step line keeps its time of 8.
  EXPECT_FALSE(doc.AutofixTimeAxis(true));
  EXPECT_TRUE(doc.LineRc(0).Line->Modified());
  EXPECT_FALSE(doc.LineRc(1).Line->Modified());
  EXPECT_FALSE(doc.LineRc(2).Line->Modified());
  EXPECT_EQ(Raw(doc, 1)[2].X, 8);
  doc.FileObj().SetModified(false);
}

TEST_F(DocumentTest, AutofixOnOpeningWhenTheOptionIsOn) {
  std::vector<TChromPoint> pts = {{0, 0}, {1, 1}, {2, 2}, {30, 3}};
  const std::string path = OneLine(pts);
  {
    // The block closes the first document before the file is opened again.
    TAcqData off(path, TDataFile::dmOpen);
    EXPECT_EQ(Raw(off, 0)[3].X, 30);
  }
  ChromOptions().AutofixData = true;
  // With AutofixData on, opening repairs the line even in read-only mode. The step of 1 from the
  // first two points turns X = 30 into 3 in the loaded line.
  TAcqData on(path, TDataFile::dmReadOnly);
  EXPECT_EQ(Raw(on, 0)[3].X, 3);
}

// ---------------------------------------------------------------- extents and limits

TEST_F(DocumentTest, NonFinitePointsNeverPoisonTheExtents) {
  // Only points with both values finite count toward the extents: (0, 1) and (6, -2), giving X
  // 0..6 and Y -2..1. The empty line and the peak with NaN and infinite values must not add to
  // them.
  std::vector<TChromPoint> pts = {{0, 1}, {1, kNaN}, {kNaN, 5}, {3, kInf}, {4, -kInf}, {kInf, 2}, {6, -2}};
  TDocBuilder b;
  b.AddLine("A", pts);
  b.AddLine("empty", {});
  TVXObj& bad = b.AddPeak("bad", 1);
  Set(bad, TVXPRObj::X1, kNaN);
  Set(bad, TVXPRObj::X2, kInf);
  Set(bad, TVXPRObj::Height, kInf);
  TAcqData doc(b.Save(Path("nan.VXF")), TDataFile::dmOpen);
  ExpectFiniteExtents(doc);
  EXPECT_EQ(doc.Extents().MinX, 0);
  EXPECT_EQ(doc.Extents().MaxX, 6);
  EXPECT_EQ(doc.Extents().MinY, -2);
  EXPECT_EQ(doc.Extents().MaxY, 1);

  // After ResetExtents only appended points count. Of the six appended, only (2, 0.5) and (3,
  // 0.25) are finite, and they alone set the extents.
  doc.ResetExtents();
  ExpectFiniteExtents(doc);
  for (TChromPoint p : std::vector<TChromPoint>{{kNaN, 1}, {1, kNaN}, {kInf, kInf}, {-kInf, 0}, {2, 0.5f}, {3, 0.25f}})
    doc.AppendPoint(p);
  ExpectFiniteExtents(doc);
  EXPECT_EQ(doc.Extents().MinX, 2);
  EXPECT_EQ(doc.Extents().MaxX, 3);
  EXPECT_EQ(doc.Extents().MinY, 0.25);
  EXPECT_EQ(doc.Extents().MaxY, 0.5);
  // Every appended point is stored, non-finite ones included, so the count is 7 + 6 = 13.
  EXPECT_EQ(doc.PointCount(), int32_t(pts.size() + 6));

  // Processing refuses the line, naming its first faulty point, and reports no undefined values.
  TSpectrum s(&doc);
  // Point 1 of line A is (1, NaN). Peak detection throws EDataPoints naming the line and that
  // point instead of computing with it.
  try {
    s.AutodetectPeaks();
    ADD_FAILURE() << "the line was evaluated";
  } catch (const EDataPoints& e) {
    EXPECT_NE(std::string(e.what()).find(": line \"A\": point 1: signal is not a number"), std::string::npos) << e.what();
  }
  for (TVXObj* p : PeaksOf(doc)) EXPECT_TRUE(std::isfinite(Get(*p, TVXPRObj::AreaSize)));
  doc.FileObj().SetModified(false);
}

TEST_F(DocumentTest, AppendedValuesAreClampedIntoTheDataLimits) {
  TAcqData doc(OneLine(Ramp(2)), TDataFile::dmOpen);
  // The argument order is min X, min Y, max X, max Y, so appended signals are held to -1..1. 5 is
  // stored as 1, -5 as -1, and 0.5 is unchanged. The extents then follow the clamped values.
  doc.SetDataLimits(0, -1, 100, 1);
  doc.ResetExtents();
  doc.AppendPoint({2, 5});
  doc.AppendPoint({3, -5});
  doc.AppendPoint({4, 0.5f});
  auto raw = Raw(doc, 0);
  ASSERT_EQ(raw.size(), 5u);
  EXPECT_EQ(raw[2].Y, 1);
  EXPECT_EQ(raw[3].Y, -1);
  EXPECT_EQ(raw[4].Y, 0.5f);
  EXPECT_EQ(doc.Extents().MaxY, 1);
  EXPECT_EQ(doc.Extents().MinY, -1);
  // The question is queued before the call, because the fixture fails on any question it was not
  // told to expect. A Y span of 1 - 1 = 0 triggers it.
  Expect(TPromptKind::Information, "Zero spectrum limit size");
  doc.SetDataLimits(0, 1, 100, 1);
  doc.FileObj().SetModified(false);
}

TEST_F(DocumentTest, ViewLimitsAreStoredInMinutesAndZeroSpansWarn) {
  TAcqData doc(OneLine(Ramp(2)), TDataFile::dmOpen);
  // Times are given in seconds and stored in minutes: 60 s is 1 and 600 s is 10. Signal values are
  // stored as given, and ViewLimits() reports seconds again, so the X span is 540.
  doc.SetViewLimits(60, -1, 600, 2);
  TVXObj* vl = doc.View().FindChild(VXVLID);
  ASSERT_NE(vl, nullptr);
  EXPECT_FLOAT_EQ(Get(*vl, TVXVLObj::MinX), 1);
  EXPECT_FLOAT_EQ(Get(*vl, TVXVLObj::MaxX), 10);
  EXPECT_FLOAT_EQ(Get(*vl, TVXVLObj::MinY), -1);
  EXPECT_FLOAT_EQ(Get(*vl, TVXVLObj::MaxY), 2);
  EXPECT_EQ(doc.ViewLimits().SpanX(), 540);
  EXPECT_EQ(doc.ViewLimits().SpanY(), 3);
  EXPECT_TRUE(Asked.empty());

  // Each tuple is min X, min Y, max X, max Y with one span zero. Each call raises the same
  // information message, which is queued first.
  for (auto [minX, minY, maxX, maxY] : {std::tuple{5.0, 0.0, 5.0, 1.0}, std::tuple{0.0, 2.0, 10.0, 2.0}}) {
    SCOPED_TRACE(minX == maxX ? "zero time span" : "zero value span");
    Expect(TPromptKind::Information, "Zero spectrum ViewLimit size");
    doc.SetViewLimits(minX, minY, maxX, maxY);
    // Mapping with a zero span stays defined.
    int x = 0, y = 0;
    doc.ToScreen({5, 2}, {0, 0, 99, 99}, x, y);
    (void)doc.FromScreen(10, 10, {0, 0, 99, 99});
  }
  doc.FileObj().SetModified(false);
}

TEST_F(DocumentTest, ScreenMappingFormulasAndRegionCodes) {
  TAcqData doc(OneLine(Ramp(2)), TDataFile::dmOpen);
  doc.SetViewLimits(0, 0, 100, 10);
  // For X the mapping is x = left + (X - minX) * 100 / 100, so 50 maps to 60. For Y it is y =
  // bottom + 1 - (Y - minY) * 50 / 10, so 5 maps to 70 - 25 = 45 and 7.2 maps to 70 - 36 = 34. A Y
  // outside the view is clamped to top or bottom with no code. An X outside the view is not
  // clamped and gives code 1 (right) or 2 (left), plus 4 (above) or 8 (below) when Y is out too.
  const TPixelRect r{10, 20, 109, 69};  // 100 x 50 pixels
  struct {
    TChromPoint P;
    int X, Y, Code;
  } cases[] = {
      {{50, 5}, 60, 45, 0},
      {{0, 0}, 10, 70, 0},    // bottom + 1 - 0
      {{100, 10}, 110, 20, 0},
      {{23, 7.2f}, 33, 34, 0},
      {{50, 20}, 60, 20, 0},  // Y above: top, but X inside gives no code
      {{50, -5}, 60, 69, 0},  // Y below: bottom
      {{150, 5}, 160, 45, 1},
      {{-10, 5}, 0, 45, 2},
      {{150, 20}, 160, 20, 1 | 4},
      {{150, -5}, 160, 69, 1 | 8},
      {{-10, 20}, 0, 20, 2 | 4},
      {{-10, -5}, 0, 69, 2 | 8},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "point " << c.P.X << "," << c.P.Y);
    int x = -1, y = -1;
    EXPECT_EQ(doc.ToScreen(c.P, r, x, y), c.Code);
    EXPECT_EQ(x, c.X);
    EXPECT_EQ(y, c.Y);
  }
  struct {
    int X, Y;
    float PX, PY;
  } back[] = {{60, 45, 50, 5}, {10, 70, 0, 0}, {10, 69, 0, 0.2f}, {110, 20, 100, 10}};
  for (auto& c : back) {
    SCOPED_TRACE(::testing::Message() << "pixel " << c.X << "," << c.Y);
    TChromPoint p = doc.FromScreen(c.X, c.Y, r);
    EXPECT_FLOAT_EQ(p.X, c.PX);
    EXPECT_FLOAT_EQ(p.Y, c.PY);
  }
  // A rectangle whose left equals its right, or whose top equals its bottom, throws EAcqData
  // instead of returning a point.
  EXPECT_THROW(doc.FromScreen(1, 1, {5, 0, 5, 10}), EAcqData);
  EXPECT_THROW(doc.FromScreen(1, 1, {0, 7, 10, 7}), EAcqData);
  doc.FileObj().SetModified(false);
}

// ---------------------------------------------------------------- opening, creating, saving

TEST_F(DocumentTest, OpeningErrorsNameTheFile) {
  // data.DAT exists, yet creating a new document from it still fails on its extension.
  test::WriteBytes(Path("data.XYZ"), "1 2\n");
  test::WriteBytes(Path("data.DAT"), "x");
  struct {
    std::string Name;
    int Mode;
    std::string Message;
    // Each row checks both the exact what() text and the exception's dynamic type.
    bool (*IsType)(const std::exception&);
  } cases[] = {
      {Path("missing.VXF"), TDataFile::dmOpen, "Can not open file " + Path("missing.VXF"),
       [](const std::exception& e) { return dynamic_cast<const EAcqData*>(&e) != nullptr; }},
      {Path("missing.VXF"), TDataFile::dmReadOnly, "Can not open file " + Path("missing.VXF"),
       [](const std::exception& e) { return dynamic_cast<const EAcqData*>(&e) != nullptr; }},
      {Path("data.XYZ"), TDataFile::dmOpen, "Invalid file extension: " + Path("data.XYZ"),
       [](const std::exception& e) { return dynamic_cast<const EInvalidFileExt*>(&e) != nullptr; }},
      {Path("data.DAT"), TDataFile::dmNew, "Not .VXF or .VXT or .VXC extension: " + Path("data.DAT"),
       [](const std::exception& e) { return dynamic_cast<const EOnlyVXFSupported*>(&e) != nullptr; }},
      {Path("missing.VXT"), TDataFile::dmNew, "Template Not Found: " + Path("missing.VXT"),
       [](const std::exception& e) { return dynamic_cast<const ETemplateNotFound*>(&e) != nullptr; }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Name << ", mode " << c.Mode);
    try {
      // The constructor must throw. Reaching the next line means the file opened.
      TAcqData doc(c.Name, c.Mode);
      ADD_FAILURE() << "opened " << c.Name;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.Message);
      EXPECT_TRUE(c.IsType(e)) << e.what();
    }
  }
}

TEST_F(DocumentTest, NewDocumentFromATemplateIsUnnamedAndKeepsTheTemplate) {
  TDocBuilder b;
  b.AddLine("A", {});
  Set(b.Instrument(), TVXIObj::ChannelName, std::string("Pump"));
  Set(b.Method(), TVXMObj::MinPeakWidth, 33.0f);
  // The template folder from the fixture is Dir, where the new document must also land.
  const std::string tmpl = b.Save(Path("t.VXT"));
  // The template's bytes are kept so the test can show that creating and dropping the document
  // never writes to it.
  const auto before = test::ReadBytes(tmpl);
  {
    TAcqData doc(tmpl, TDataFile::dmNew);
    // A new document gets a generated name containing NONAME_, in the template's folder, with a
    // .VXF extension.
    EXPECT_NE(doc.FileName().find("NONAME_"), std::string::npos) << doc.FileName();
    EXPECT_EQ(std::filesystem::path(doc.FileName()).parent_path(), Dir.Path());
    EXPECT_EQ(std::filesystem::path(doc.FileName()).extension(), ".VXF");
    // No channel of that name is known here: the name is dropped and no lines are made.
    EXPECT_EQ(Get(doc.Instrument(), TVXIObj::ChannelName), "");
    EXPECT_EQ(doc.LineCount(), 1);
    EXPECT_EQ(Get(doc.Method(), TVXMObj::MinPeakWidth), 33.0f);
  }
  EXPECT_EQ(test::ReadBytes(tmpl), before);  // the template is never written
  // Dropping the unnamed document leaves no file of that plain name behind.
  EXPECT_FALSE(std::filesystem::exists(Path("NONAME_.VXF")));
}

TEST_F(DocumentTest, DefaultDocumentForASampleComesFromTheDefaultTemplate) {
  TDocBuilder b;
  b.AddLine("A", {});
  Set(b.Instrument(), TVXIObj::Duration, 1200.0f);
  // CreateFromTemplate looks in the templates folder for a template of exactly this name.
  b.Save(Path("PasiveDefaultTemplate.VXT"));
  auto doc = TAcqData::CreateFromTemplate(Path("sample1.VXF"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->FileName(), Path("sample1.VXF"));
  ASSERT_TRUE(std::filesystem::exists(Path("sample1.VXF")));
  TVXObj* vl = doc->View().FindChild(VXVLID);
  ASSERT_NE(vl, nullptr);
  // The template's duration of 1200 s appears as 20 minutes in the view limits of the new file.
  EXPECT_FLOAT_EQ(Get(*vl, TVXVLObj::MaxX), 20);  // minutes
  EXPECT_FLOAT_EQ(Get(*vl, TVXVLObj::MinY), -0.1f);
  EXPECT_FLOAT_EQ(Get(*vl, TVXVLObj::MaxY), 2);
  // An existing file is opened as it is.
  doc.reset();
  auto again = TAcqData::CreateFromTemplate(Path("sample1.VXF"));
  EXPECT_EQ(again->Mode(), TDataFile::dmOpen);
}

TEST_F(DocumentTest, SaveAsByExtension) {
  auto make = [&] {
    TDocBuilder b;
    b.AddLine("A", Ramp(5));
    b.AddPeak("p", 3);
    TVXObj* s = b.Baseline().Add(VXBRID);
    Set(*s, TVXBRObj::X1, 1.0f);
    // The read-only flag on the instrument lets the test check that a template copy clears it.
    b.Instrument().SetFlag(rfReadOnly, true);
    return b.Save(Path("src.VXF"));
  };
  {
    TAcqData doc(make(), TDataFile::dmOpen);
    // Saving as .VXT keeps the line but drops its points, the peaks and the segments, and clears
    // the instrument's read-only flag.
    doc.SaveAs(Path("out.VXT"));
    TAcqData t(Path("out.VXT"), TDataFile::dmReadOnly);
    EXPECT_EQ(t.LineCount(), 1);
    EXPECT_EQ(t.PointCount(), 0);
    EXPECT_TRUE(PeaksOf(t).empty());
    EXPECT_TRUE(SegmentsOf(t).empty());
    EXPECT_FALSE(t.Instrument().HasFlags(rfReadOnly));
  }
  {
    TAcqData doc(make(), TDataFile::dmOpen);
    // Saving as .VXC marks the document's own sample as a calibration standard and writes the
    // whole chromatogram with all 5 points.
    doc.SaveAs(Path("out.VXC"));
    EXPECT_TRUE(Get(doc.Sample(), TVXAObj::CalibrationStandard));
    TVXFObj c;  // the whole chromatogram, marked as a standard
    c.LoadFromFile(Path("out.VXC"));
    TVXObj* sample = c.FindChild(VXAID);
    ASSERT_NE(sample, nullptr);
    EXPECT_TRUE(Get(*sample, TVXAObj::CalibrationStandard));
    TVXObj* line = sample->FindChild(VXADID);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->DataStream().Size(), 5u * 8);
  }
  {
    TAcqData doc(make(), TDataFile::dmOpen);
    // Saving as .ASC is an export: only the later .VXF save renames the document. The export
    // reopens with its 5 points and is not a standard.
    doc.SaveAs(Path("out.ASC"));
    doc.SaveAs(Path("out2.VXF"));
    EXPECT_EQ(doc.FileName(), Path("out2.VXF"));
    TAcqData a(Path("out.ASC"), TDataFile::dmReadOnly);
    EXPECT_EQ(a.PointCount(), 5);
    EXPECT_FALSE(Get(a.Sample(), TVXAObj::CalibrationStandard));
  }
  {
    TAcqData doc(make(), TDataFile::dmOpen);
    try {
      // An unknown extension throws EInvalidFileExt, writes no file and leaves the document's data
      // in place.
      doc.SaveAs(Path("out.XYZ"));
      ADD_FAILURE() << "saved";
    } catch (const EInvalidFileExt& e) {
      EXPECT_EQ(std::string(e.what()), "Unsupported file extension: " + Path("out.XYZ"));
    }
    EXPECT_FALSE(std::filesystem::exists(Path("out.XYZ")));
    EXPECT_EQ(doc.PointCount(), 5);
  }
}

TEST_F(DocumentTest, ForeignFilesAreImportedAndTheCurrentLineExported) {
  // Two 2-byte values of a line file of the legacy analyser.
  test::WriteBytes(Path("run.B"), std::string("\x10\x27\x20\x4E", 4));
  {
    // Opening a foreign file names the document after it with a .VXF extension and leaves it
    // unmodified, so nothing is written unless it is asked for.
    TAcqData doc(Path("run.B"), TDataFile::dmOpen);
    EXPECT_EQ(doc.FileName(), Path("run.VXF"));
    EXPECT_FALSE(doc.Modified());
    ASSERT_EQ(doc.LineCount(), 1);
    ASSERT_EQ(doc.PointCount(), 2);
    TChromPoint p;
    ASSERT_TRUE(doc.ReadPointAt(1, p));
    EXPECT_EQ(p.X, 1.0f);
    EXPECT_EQ(p.Y, 2.0f);
    EXPECT_EQ(doc.Extents().MaxY, 2.0);

    doc.SaveAs(Path("run.TXT"));
    EXPECT_EQ(doc.FileName(), Path("run.VXF"));  // an export leaves the document's name
    const auto text = test::ReadBytes(Path("run.TXT"));
    // The text export writes each point as "X, Y" in fixed exponent form, one point per CRLF-ended
    // line.
    EXPECT_EQ(std::string(text.begin(), text.end()),
              " 0.00000000000000E+0000, 1.00000000000000E+0000\r\n"
              " 1.00000000000000E+0000, 2.00000000000000E+0000\r\n");
    try {
      doc.SaveAs(Path("run.XYZ"));
      ADD_FAILURE() << "exported";
    } catch (const EInvalidFileExt& e) {
      EXPECT_EQ(std::string(e.what()), "Unsupported file extension: " + Path("run.XYZ"));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Path("run.VXF")));  // nothing written unasked
  EXPECT_FALSE(std::filesystem::exists(Path("run.XYZ")));

  // The exported text opens as a document of its own with the same points.
  TAcqData back(Path("run.TXT"), TDataFile::dmOpen);
  EXPECT_EQ(back.FileName(), Path("run.VXF"));
  ASSERT_EQ(back.PointCount(), 2);
  TChromPoint p;
  ASSERT_TRUE(back.ReadPointAt(0, p));
  EXPECT_EQ(p.X, 0.0f);
  EXPECT_EQ(p.Y, 1.0f);
}

TEST_F(DocumentTest, AnalyserHeaderOpensWithItsTwoLines) {
  std::string header(113, '\0');
  header[9] = 3;
  header.replace(10, 3, "Std");
  test::WriteBytes(Path("aa.HEA"), header);
  // The line files beside the header differ in letter case from it (aa.g, AA.B), yet both are
  // found. They become lines named G and B, in that order.
  test::WriteBytes(Path("aa.g"), std::string("\x10\x27", 2));
  test::WriteBytes(Path("AA.B"), std::string("\x20\x4E\x10\x27", 4));
  TAcqData doc(Path("aa.HEA"), TDataFile::dmOpen);
  EXPECT_EQ(Get(doc.Sample(), TVXAObj::SampleName), "Std");
  ASSERT_EQ(doc.LineCount(), 2);
  EXPECT_EQ(doc.LineName(0), "G");
  EXPECT_EQ(doc.LineName(1), "B");
  doc.SelectLineByName("B");
  EXPECT_EQ(doc.PointCount(), 2);
}

TEST_F(DocumentTest, DamagedForeignFileFailsWithOneLine) {
  // A header shorter than the format needs fails with one EForeignFormat line naming the file.
  test::WriteBytes(Path("bad.HEA"), "too short");
  try {
    TAcqData doc(Path("bad.HEA"), TDataFile::dmOpen);
    ADD_FAILURE() << "opened";
  } catch (const EForeignFormat& e) {
    EXPECT_EQ(std::string(e.what()), "Read beyond end of file: " + Path("bad.HEA"));
  }
}

// ---------------------------------------------------------------- closing

TEST_F(DocumentTest, CanCloseAsksToSaveAModifiedDocument) {
  // Yes saves and closes, No closes without saving, and Cancel keeps the document open and still
  // modified. The reopened file shows which sample name reached disk.
  struct {
    int Answer;
    bool Closes;
    const char* OnDisk;  // sample name in the file afterwards
  } cases[] = {
      {prYes, true, "changed"},
      {prNo, true, "original"},
      {prCancel, false, "original"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(AnswerName(c.Answer));
    TDocBuilder b;
    b.AddLine("A", Ramp(3));
    Set(b.Sample(), TVXAObj::SampleName, std::string("original"));
    const std::string path = b.Save(Path("close.VXF"));
    {
      TAcqData doc(path, TDataFile::dmOpen);
      EXPECT_TRUE(doc.CanClose());  // unchanged: no question
      Set(doc.Sample(), TVXAObj::SampleName, std::string("changed"));
      Expect(TPromptKind::Confirmation, "File modified, save changes? " + path, c.Answer);
      EXPECT_EQ(doc.CanClose(), c.Closes);
      EXPECT_EQ(doc.Modified(), !c.Closes);
      // A second, read-only document is opened on the same file to see what is on disk while the
      // first is still open.
      TAcqData onDisk(path, TDataFile::dmReadOnly);
      EXPECT_EQ(Get(onDisk.Sample(), TVXAObj::SampleName), c.OnDisk);
      doc.FileObj().SetModified(false);  // a window kept open would go on; here it is dropped
    }
  }
}

TEST_F(DocumentTest, CanCloseOfUnnamedAndReadOnlyDocuments) {
  TDocBuilder b;
  b.AddLine("A", {});
  const std::string tmpl = b.Save(Path("t.VXT"));
  {
    // An unnamed document that only got data still asks before its data is dropped.
    TAcqData doc(tmpl, TDataFile::dmNew);
    // Clearing the flag makes the first CanClose see an untouched document, so only the appended
    // point counts as a change.
    doc.FileObj().SetModified(false);
    EXPECT_TRUE(doc.CanClose());
    doc.AppendPoint({0, 1});
    // An unnamed document holding data asks "Discard data?". No keeps it open and Yes lets it
    // close.
    Expect(TPromptKind::Confirmation, "Discard data?", prNo);
    EXPECT_FALSE(doc.CanClose());
    Expect(TPromptKind::Confirmation, "Discard data?", prYes);
    EXPECT_TRUE(doc.CanClose());
  }
  {
    TAcqData doc(tmpl, TDataFile::dmNew);
    Set(doc.Sample(), TVXAObj::SampleName, std::string("x"));
    // A changed unnamed document without new data asks "Discard changes?" instead.
    Expect(TPromptKind::Confirmation, "Discard changes?", prNo);
    EXPECT_FALSE(doc.CanClose());
    EXPECT_TRUE(doc.CanClose(true));  // a batch run does not ask
  }
  TDocBuilder named;
  named.AddLine("A", Ramp(3));
  const std::string path = named.Save(Path("ro.VXF"));
  const auto bytes = test::ReadBytes(path);
  // For a modified read-only document, No closes it, while Yes and Cancel keep it open. The batch
  // form always closes without asking.
  for (auto [answer, closes] : {std::pair{prNo, true}, std::pair{prYes, false}, std::pair{prCancel, false}}) {
    SCOPED_TRACE(AnswerName(answer));
    TAcqData doc(path, TDataFile::dmReadOnly);
    Set(doc.Sample(), TVXAObj::SampleName, std::string("x"));
    Expect(TPromptKind::Confirmation, "was opened Read Only but modified.", answer);
    EXPECT_EQ(doc.CanClose(), closes);
    EXPECT_TRUE(doc.CanClose(true));
  }
  // The file's bytes are compared after all three cases to show that no answer wrote to it.
  EXPECT_EQ(test::ReadBytes(path), bytes);  // a read-only document is never written
}

// ---------------------------------------------------------------- methods and calibration

TEST_F(DocumentTest, LoadMethodReplacesTheMethod) {
  TVXFObj methodFile;
  TVXObj* m = methodFile.Add(VXMID);
  Set(*m, TVXMObj::MinPeakWidth, 33.0f);
  // The method file holds one method with width 33 and one peak Z. The second file holds only an
  // instrument record.
  TVXObj* mp = m->Add(VXPID)->Add(VXPRID);
  Set(*mp, TVXPRObj::PeakName, std::string("Z"));
  methodFile.SaveToFile(Path("m.VXM"));
  TVXFObj noMethod;
  noMethod.Add(VXIID);
  noMethod.SaveToFile(Path("i.VXM"));

  TDocBuilder b;
  b.AddLine("A", Ramp(3));
  b.AddMethodPeak("old", 1, 1);
  TAcqData doc(b.Save(Path("d.VXF")), TDataFile::dmOpen);
  // The loaded method replaces the old values and peaks, records its source path, and its peak and
  // baseline lists are owned by it.
  doc.LoadMethod(Path("m.VXM"));
  EXPECT_EQ(Get(doc.Method(), TVXMObj::MinPeakWidth), 33.0f);
  EXPECT_EQ(Get(doc.Method(), TVXMObj::MethodTemplate), Path("m.VXM"));
  auto peaks = Children(doc.MethodPeaks(), VXPRID);
  ASSERT_EQ(peaks.size(), 1u);
  EXPECT_EQ(Get(*peaks[0], TVXPRObj::PeakName), "Z");
  EXPECT_EQ(doc.MethodPeaks().Owner(), &doc.Method());
  EXPECT_EQ(doc.MethodBaseline().Owner(), &doc.Method());
  // The loaded method is still held by the document: deleting the sample's records spares it.
  doc.Sample().DeleteChildren(VXMID, 0);
  ASSERT_EQ(doc.Sample().FindChild(VXMID), &doc.Method());
  // Clearing the method's own children still leaves its peak list owned by it.
  doc.Method().DeleteChildren(0, 0);
  EXPECT_EQ(doc.MethodPeaks().Owner(), &doc.Method());

  // A file without a method raises an information message and keeps the current method, still 33.
  Expect(TPromptKind::Information, "No method find in file " + Path("i.VXM"));
  doc.LoadMethod(Path("i.VXM"));
  EXPECT_EQ(Get(doc.Method(), TVXMObj::MinPeakWidth), 33.0f);
  doc.FileObj().SetModified(false);
}

TEST_F(DocumentTest, LoadInstrumentReplacesTheInstrument) {
  TVXFObj instrumentFile;
  Set(*instrumentFile.Add(VXIID), TVXIObj::Duration, 900.0f);
  instrumentFile.SaveToFile(Path("i.VXI"));
  TVXFObj none;
  none.Add(VXMID);
  none.SaveToFile(Path("m.VXI"));
  TDocBuilder b;
  b.AddLine("A", Ramp(3));
  TAcqData doc(b.Save(Path("d.VXF")), TDataFile::dmOpen);
  // The loaded instrument replaces the old one and records its source path. Deleting the sample's
  // instrument record still leaves the document's instrument in place.
  doc.LoadInstrument(Path("i.VXI"));
  EXPECT_EQ(Get(doc.Instrument(), TVXIObj::Duration), 900.0f);
  EXPECT_EQ(Get(doc.Instrument(), TVXIObj::InstrumentTemplate), Path("i.VXI"));
  doc.Sample().DeleteChildren(VXIID, 0);
  ASSERT_EQ(doc.Sample().FindChild(VXIID), &doc.Instrument());
  // A file without an instrument raises an information message and keeps the previous duration of
  // 900.
  Expect(TPromptKind::Information, "No Instrument found in file " + Path("m.VXI"));
  doc.LoadInstrument(Path("m.VXI"));
  EXPECT_EQ(Get(doc.Instrument(), TVXIObj::Duration), 900.0f);
  doc.FileObj().SetModified(false);
}

TEST_F(DocumentTest, SetCalibrationFileIsNotForStandards) {
  TDocBuilder b;
  b.AddLine("A", Ramp(3));
  const std::string path = b.Save(Path("d.VXF"));
  {
    TAcqData doc(path, TDataFile::dmOpen);
    // Passing the document's own path changes nothing. Any other path switches calibration-file
    // use on and stores the name.
    doc.SetCalibrationFile(path);  // its own file: nothing
    EXPECT_FALSE(Get(doc.Method(), TVXMObj::UseCalibrationFile));
    doc.SetCalibrationFile(Path("cal.VXC"));
    EXPECT_TRUE(Get(doc.Method(), TVXMObj::UseCalibrationFile));
    EXPECT_EQ(Get(doc.Method(), TVXMObj::CalibrationFileName), Path("cal.VXC"));
    doc.FileObj().SetModified(false);
  }
  TAcqData standard(path, TDataFile::dmOpen);
  Set(standard.Sample(), TVXAObj::CalibrationStandard, true);
  // For a sample marked as a calibration standard the call is ignored: use stays off and the name
  // stays empty.
  standard.SetCalibrationFile(Path("cal.VXC"));
  EXPECT_FALSE(Get(standard.Method(), TVXMObj::UseCalibrationFile));
  EXPECT_EQ(Get(standard.Method(), TVXMObj::CalibrationFileName), "");
  standard.FileObj().SetModified(false);
}

}  // namespace
}  // namespace elx
