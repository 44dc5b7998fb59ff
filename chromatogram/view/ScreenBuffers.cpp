#include "chromatogram/view/ScreenBuffers.h"

#include <vector>

#include <algorithm>
#include <cmath>

namespace elx {

void TScreenPoints::Add(int x, int y) {
  if (!FItems.empty() && FItems.back().X == x) {
    TScreenPointInfo& c = FItems.back();
    c.LastY = y;
    c.MinY = std::min(c.MinY, y);
    c.MaxY = std::max(c.MaxY, y);
    return;
  }
  FItems.push_back({x, y, y, y, y});
}

bool TScrBuf::Prepare(uintptr_t canvas, const TPixelRect& frame) {
  if (FValid && FCanvas == canvas && FFrame.Left == frame.Left && FFrame.Top == frame.Top &&
      FFrame.Right == frame.Right && FFrame.Bottom == frame.Bottom)
    return true;
  FPoints.Clear();
  FPointCount = 0;
  FLastPointIndex = -1;
  FCanvas = canvas;
  FFrame = frame;
  FValid = true;
  return false;
}

void TScrBuf::Invalidate() {
  FValid = false;
  FPoints.Clear();
  FPointCount = 0;
  FLastPointIndex = -1;
}

TScrBuf& TScrBufs::Buffer(const TAcqData* doc, int line) {
  auto& slot = FBuffers[{doc, line}];
  if (!slot) slot = std::make_unique<TScrBuf>();
  return *slot;
}

TScrBuf* TScrBufs::Find(const TAcqData* doc, int line) {
  auto it = FBuffers.find({doc, line});
  return it == FBuffers.end() ? nullptr : it->second.get();
}

void TScrBufs::Discard(const TAcqData* doc) {
  for (auto it = FBuffers.begin(); it != FBuffers.end();) {
    if (it->first.first == doc)
      it = FBuffers.erase(it);
    else
      ++it;
  }
}

std::vector<TPolyVertex> PolylineVertices(const TScreenPoints& points) {
  std::vector<TPolyVertex> out;
  out.reserve(size_t(points.Count()) * 2);
  auto add = [&out](int x, int y) {
    if (!out.empty() && out.back().X == x && out.back().Y == y) return;
    out.push_back({x, y, out.empty()});
  };
  for (const TScreenPointInfo& c : points.Items()) {
    add(c.X, c.FirstY);
    add(c.X, c.MinY);
    add(c.X, c.MaxY);
    add(c.X, c.LastY);
  }
  return out;
}

namespace {

// Selects a line for reading and selects the previous one again on the way out.
class TLineScope {
 public:
  TLineScope(TAcqData& doc, int line) : FDoc(doc), FOld(doc.CurrentLine()) { doc.SelectLine(line); }
  ~TLineScope() { FDoc.SelectLine(FOld); }

 private:
  TAcqData& FDoc;
  int FOld;
};

}  // namespace

int32_t RefillLine(TScrBuf& buf, TAcqData& doc, int line, uintptr_t canvas, const TPixelRect& frame) {
  if (line < 0 || line >= doc.LineCount()) return 0;
  buf.Prepare(canvas, frame);
  TLineScope scope(doc, line);
  const TLimits& v = doc.ViewLimits();
  const int32_t n = doc.PointCount();
  int32_t i = buf.PointCount();
  const int32_t start = i;
  // A fresh cache of a zoomed view starts at the view's first point: the points before it are
  // consumed without being read (times only grow along a line; a line whose math turned it
  // round is read from its start).
  if (i == 0 && n > 1) {
    TChromPoint first, last, p;
    if (doc.ReadPointAt(0, first) && doc.ReadPointAt(n - 1, last) && first.X <= last.X && double(first.X) < v.MinX) {
      int32_t lo = 0, hi = n;
      while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (doc.ReadPointAt(mid, p) && double(p.X) < v.MinX) lo = mid + 1;
        else hi = mid;
      }
      i = lo;
    }
  }
  // Points are read in blocks: one stream access per block instead of one per point.
  //
  // A full line holds hundreds of points per pixel column, and times only grow along it, so
  // most points fall strictly inside the column of the point before them. Such a point only
  // moves the column's lowest, highest and last value, kept as data values and turned into
  // pixels once when the column is left (the pixel row falls as the value grows, so the
  // extreme values give the extreme rows). Every other point (a new column, a time near a
  // column's edge, a value below the view, which the bottom row treats apart, or one that is
  // not a number) goes through ToScreen itself: the columns come out exactly as if every
  // point had.
  const double width = double(frame.Right - frame.Left + 1);
  const double timePerPixel = (v.SpanX() != 0 ? v.SpanX() : 1) / width;
  const double margin = std::abs(timePerPixel) * 1e-6;
  const float inViewX = float(v.MinX);
  bool haveColumn = false, pending = false;
  int columnX = 0;
  double columnLo = 0, columnHi = 0;
  float lowY = 0, highY = 0, lastY = 0;
  auto rowOf = [&](float value) {
    int x, y;
    doc.ToScreen(TChromPoint{inViewX, value}, frame, x, y);
    return y;
  };
  auto flush = [&] {
    if (!pending) return;
    buf.AddPoint(columnX, rowOf(highY));
    buf.AddPoint(columnX, rowOf(lowY));
    buf.AddPoint(columnX, rowOf(lastY));
    pending = false;
  };
  constexpr int32_t kBlock = 4096;
  std::vector<TChromPoint> block(size_t(std::min(kBlock, std::max(n - i, 0))));
  bool done = false;
  int32_t lastIndex = buf.LastPointIndex();
  while (i < n && !done) {
    const int32_t got = doc.ReadPointsAt(i, block.data(), std::min(kBlock, n - i));
    if (got <= 0) break;
    for (int32_t k = 0; k < got; ++k, ++i) {
      const TChromPoint& p = block[size_t(k)];
      if (double(p.X) > v.MaxX) {
        done = true;
        break;
      }
      if (double(p.X) < v.MinX) continue;
      if (haveColumn && double(p.X) > columnLo && double(p.X) < columnHi && double(p.Y) >= v.MinY) {
        if (!pending) {
          lowY = highY = lastY = p.Y;
          pending = true;
        } else {
          lowY = std::min(lowY, p.Y);
          highY = std::max(highY, p.Y);
          lastY = p.Y;
        }
        lastIndex = i;
        continue;
      }
      flush();
      int x, y;
      if (doc.ToScreen(p, frame, x, y) != 0) continue;
      buf.AddPoint(x, y);
      lastIndex = i;
      if (!haveColumn || x != columnX) {
        const double c = double(x - frame.Left);
        columnX = x;
        columnLo = v.MinX + (c - 0.5) * timePerPixel + margin;
        columnHi = v.MinX + (c + 0.5) * timePerPixel - margin;
        haveColumn = true;
      }
    }
    if (got < std::min(kBlock, n - i)) break;
  }
  flush();
  buf.SetLastPointIndex(lastIndex);
  buf.SetPointCount(i);
  return i - start;
}

void AddAcquiredPoints(TScrBufs& bufs, TAcqData& doc, const std::vector<TNewPoint>& points, const TPixelRect& frame) {
  const TLimits& v = doc.ViewLimits();
  std::vector<TScrBuf*> touched;
  for (const TNewPoint& np : points) {
    TScrBuf* buf = bufs.Find(&doc, np.Line);
    if (!buf || !buf->Valid()) continue;
    if (np.X < v.MinX || np.X > v.MaxX) continue;
    int x, y;
    doc.ToScreen(TChromPoint{float(np.X), float(np.Y)}, frame, x, y);
    buf->AddPoint(x, y);
    if (std::find(touched.begin(), touched.end(), buf) == touched.end()) touched.push_back(buf);
  }
  for (int l = 0; l < doc.LineCount(); ++l) {
    TScrBuf* buf = bufs.Find(&doc, l);
    if (!buf || std::find(touched.begin(), touched.end(), buf) == touched.end()) continue;
    TLineScope scope(doc, l);
    buf->SetPointCount(doc.PointCount());
    buf->SetLastPointIndex(doc.PointCount() - 1);
  }
}

}  // namespace elx
