// Per-pixel screen caches of the data lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chromatogram/view/ChromView.h"
#include "chromatogram/view/ScreenBuffers.h"
#include "tests/chromatogram/ChromFixture.h"

namespace elx::test {
namespace {

class ScreenBuffersTest : public TChromFixture {
 protected:
  std::unique_ptr<TAcqData> Doc(const std::string& name, int lines, const std::vector<TChromPoint>& pts) {
    TDocBuilder b;
    for (int l = 0; l < lines; ++l) b.AddLine("L" + std::to_string(l), pts);
    return std::make_unique<TAcqData>(b.Save(Path(name)), TDataFile::dmOpen);
  }
};

TEST(ScreenPointsTest, PointsOnOneColumnExtendIt) {
  TScreenPoints pts;
  pts.Add(5, 50);
  pts.Add(5, 40);
  pts.Add(5, 70);
  pts.Add(5, 60);
  pts.Add(6, 10);
  ASSERT_EQ(pts.Count(), 2);
  EXPECT_EQ(pts[0], (TScreenPointInfo{5, 50, 60, 40, 70}));
  EXPECT_EQ(pts[1], (TScreenPointInfo{6, 10, 10, 10, 10}));
  EXPECT_EQ(pts.Current()->X, 6);
}

TEST(ScreenPointsTest, PolylineHasAtMostFourVerticesPerColumnWithoutRepeats) {
  TScreenPoints pts;
  // Many points on one column.
  for (int i = 0; i < 1000; ++i) pts.Add(10, 100 + (i * 37) % 51);
  pts.Add(10, 120);
  const auto one = PolylineVertices(pts);
  ASSERT_LE(one.size(), 4u);
  EXPECT_EQ(one.front(), (TPolyVertex{10, 100, true}));
  EXPECT_EQ(one[1], (TPolyVertex{10, 150, false}));
  EXPECT_EQ(one.back(), (TPolyVertex{10, 120, false}));
  // A flat column adds one vertex; a repeated point is left out.
  TScreenPoints flat;
  flat.Add(1, 5);
  flat.Add(2, 5);
  flat.Add(2, 7);
  flat.Add(3, 7);
  const std::vector<TPolyVertex> expected = {{1, 5, true}, {2, 5, false}, {2, 7, false}, {3, 7, false}};
  EXPECT_EQ(PolylineVertices(flat), expected);
  EXPECT_TRUE(PolylineVertices(TScreenPoints{}).empty());
}

TEST(ScrBufTest, PrepareKeepsTheCacheOnlyForTheSameCanvasAndFrame) {
  TScrBuf buf;
  const TPixelRect frame{10, 10, 500, 300};
  EXPECT_FALSE(buf.Prepare(1, frame));
  buf.AddPoint(20, 20);
  buf.SetPointCount(7);
  EXPECT_TRUE(buf.Prepare(1, frame));
  EXPECT_EQ(buf.Points().Count(), 1);
  EXPECT_EQ(buf.PointCount(), 7);
  EXPECT_FALSE(buf.Prepare(2, frame));  // another canvas
  EXPECT_EQ(buf.Points().Count(), 0);
  EXPECT_EQ(buf.PointCount(), 0);
  EXPECT_EQ(buf.LastPointIndex(), -1);
  buf.AddPoint(20, 20);
  EXPECT_FALSE(buf.Prepare(2, TPixelRect{10, 10, 501, 300}));  // another frame
  EXPECT_EQ(buf.Points().Count(), 0);
  buf.Invalidate();
  EXPECT_FALSE(buf.Prepare(2, TPixelRect{10, 10, 501, 300}));
}

TEST_F(ScreenBuffersTest, CachesAreKeptPerDocumentAndLine) {
  // The first document has three lines: its third line's cache must not be the second
  // document's first (as it would be when caches were numbered slot * 2 + line).
  auto a = Doc("a.VXF", 3, Ramp(10));
  auto b = Doc("b.VXF", 1, Ramp(10));
  TScrBufs bufs;
  TScrBuf& a2 = bufs.Buffer(a.get(), 2);
  TScrBuf& b0 = bufs.Buffer(b.get(), 0);
  EXPECT_NE(&a2, &b0);
  a2.Prepare(1, {0, 0, 99, 99});
  a2.AddPoint(1, 1);
  b0.Prepare(1, {0, 0, 99, 99});
  EXPECT_EQ(bufs.Buffer(a.get(), 2).Points().Count(), 1);
  EXPECT_EQ(bufs.Buffer(b.get(), 0).Points().Count(), 0);
  // The same key gives the same cache; more lines than eight are fine.
  EXPECT_EQ(&bufs.Buffer(a.get(), 2), &a2);
  for (int l = 0; l < 12; ++l) bufs.Buffer(b.get(), l).AddPoint(l, l);
  EXPECT_EQ(bufs.Buffer(b.get(), 11).Points()[0].X, 11);
  // Discarding one document leaves the other's.
  bufs.Discard(b.get());
  EXPECT_EQ(bufs.Find(b.get(), 0), nullptr);
  ASSERT_NE(bufs.Find(a.get(), 2), nullptr);
  EXPECT_EQ(bufs.Find(a.get(), 2)->Points().Count(), 1);
  bufs.Clear();
  EXPECT_EQ(bufs.Count(), 0);
}

TEST_F(ScreenBuffersTest, RefillSkipsOutsideAndSamePixelAndStopsBeyondTheView) {
  // 0, 1, ..., 99 s with Y = index; view 10..50 s, Y 0..100, on 41 x 101 pixels: one pixel per
  // second and per unit.
  auto doc = Doc("r.VXF", 2, Ramp(100));
  doc->SetViewLimits(10, 0, 50, 100);
  const TPixelRect frame{0, 0, 40, 100};
  TScrBuf buf;
  const int32_t read = RefillLine(buf, *doc, 1, 7, frame);
  // Points 0..50 read; point 51 is beyond the view and stops the reading.
  EXPECT_EQ(read, 51);
  EXPECT_EQ(buf.PointCount(), 51);
  EXPECT_EQ(buf.LastPointIndex(), 50);
  ASSERT_EQ(buf.Points().Count(), 41);
  int x, y;
  doc->SelectLine(1);
  doc->ToScreen(TChromPoint{10, 10}, frame, x, y);
  EXPECT_EQ(buf.Points()[0].X, x);
  EXPECT_EQ(buf.Points()[0].FirstY, y);
  // The document's current line is left as it was.
  doc->SelectLine(0);
  RefillLine(buf, *doc, 1, 7, frame);
  EXPECT_EQ(doc->CurrentLine(), 0);
}

// The columns of a refill are those that every point's own screen position gives, whatever
// shortcut the refill takes: many points per column, times on column edges, values below and
// above the view, values that are not numbers and a time that goes back.
TEST_F(ScreenBuffersTest, RefillGivesTheColumnsOfEveryPointsOwnScreenPosition) {
  std::vector<TChromPoint> pts;
  uint32_t seed = 12345;
  auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float(int(seed >> 8) % 2001 - 1000) / 1000.0f;
  };
  for (int k = 0; k < 40000; ++k) {
    const float t = float(k) * 0.0025f;
    float y = 20.0f + 60.0f * std::sin(t * 0.7f) + 5.0f * noise();
    if (k % 997 == 0) y = std::numeric_limits<float>::quiet_NaN();
    if (k % 1499 == 0) y = -30.0f;
    pts.push_back({t, y});
  }
  pts[20000].X = pts[19990].X;  // a time that goes back
  struct TRow {
    const char* Name;
    double MinX, MinY, MaxX, MaxY;
    TPixelRect Frame;
  };
  const TRow rows[] = {
      {"whole run, wide", 0, -50, 100, 100, {10, 5, 1929, 600}},
      {"zoomed into the middle", 31.3, 0, 47.9, 60, {0, 0, 799, 399}},
      {"data below and above the view", 0, 10, 100, 40, {0, 0, 299, 99}},
      {"column edges on round times", 0, -50, 100, 100, {0, 0, 99, 99}},
      {"one pixel per point", 40, -50, 50, 100, {0, 0, 3999, 99}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    auto doc = Doc(std::string("exact") + ".VXF", 1, pts);
    doc->SetViewLimits(row.MinX, row.MinY, row.MaxX, row.MaxY);
    TScrBuf buf;
    RefillLine(buf, *doc, 0, 3, row.Frame);
    TScreenPoints expected;
    const TLimits& v = doc->ViewLimits();
    for (const TChromPoint& p : pts) {
      if (double(p.X) > v.MaxX) break;
      if (double(p.X) < v.MinX) continue;
      int x, y;
      if (doc->ToScreen(p, row.Frame, x, y) != 0) continue;
      expected.Add(x, y);
    }
    EXPECT_EQ(buf.Points().Count(), expected.Count());
    for (int c = 0; c < std::min(expected.Count(), buf.Points().Count()); ++c) {
      if (!(buf.Points()[c] == expected[c])) {
        ADD_FAILURE() << "column " << c << " at x " << expected[c].X;
        break;
      }
    }
  }
}

TEST_F(ScreenBuffersTest, RefillGoesOnAfterTheLastPointItConsumed) {
  // Two points per second on a wide view: many points per pixel column.
  auto doc = Doc("inc.VXF", 1, Ramp(20, 0.5));
  doc->SetViewLimits(0, 0, 100, 100);
  const TPixelRect frame{0, 0, 99, 99};
  TScrBuf buf;
  EXPECT_EQ(RefillLine(buf, *doc, 0, 1, frame), 20);
  const int columns = buf.Points().Count();
  EXPECT_EQ(RefillLine(buf, *doc, 0, 1, frame), 0);  // nothing new
  doc->SelectLine(0);
  for (int i = 20; i < 30; ++i) doc->AppendPoint({float(i * 0.5), float(i)});
  EXPECT_EQ(RefillLine(buf, *doc, 0, 1, frame), 10);
  EXPECT_EQ(buf.PointCount(), 30);
  EXPECT_GT(buf.Points().Count(), columns);
  // The same points on a fresh cache give the same columns.
  TScrBuf fresh;
  RefillLine(fresh, *doc, 0, 1, frame);
  EXPECT_EQ(fresh.Points().Items(), buf.Points().Items());
  // Another frame starts over.
  EXPECT_EQ(RefillLine(buf, *doc, 0, 1, TPixelRect{0, 0, 199, 99}), 30);
}

TEST_F(ScreenBuffersTest, AcquiredPointsGoIntoTheirLinesCaches) {
  auto doc = Doc("acq.VXF", 2, Ramp(10));
  doc->SetViewLimits(0, 0, 100, 100);
  const TPixelRect frame{0, 0, 99, 99};
  TScrBufs bufs;
  RefillLine(bufs.Buffer(doc.get(), 0), *doc, 0, 1, frame);
  EXPECT_EQ(bufs.Buffer(doc.get(), 0).Points().Count(), 10);
  // Line 1 has no cache: its points are not mapped; a point beyond the view is left out.
  doc->SelectLine(0);
  doc->AppendPoint({20, 20});
  doc->AppendPoint({150, 20});
  AddAcquiredPoints(bufs, *doc, {{0, 20, 20}, {1, 30, 30}, {0, 150, 20}}, frame);
  const TScrBuf& b0 = *bufs.Find(doc.get(), 0);
  EXPECT_EQ(b0.Points().Count(), 11);
  EXPECT_EQ(b0.Points().Current()->X, 20);
  EXPECT_EQ(bufs.Find(doc.get(), 1), nullptr);
  // A later refill does not add them again.
  EXPECT_EQ(b0.PointCount(), 12);
  RefillLine(bufs.Buffer(doc.get(), 0), *doc, 0, 1, frame);
  EXPECT_EQ(b0.Points().Count(), 11);
}

}  // namespace
}  // namespace elx::test
