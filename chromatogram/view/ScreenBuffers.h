#pragma once
// Screen point caches of the data lines: every line of every shown document reduced to one
// entry per pixel column (first, last, lowest and highest pixel row), rebuilt only when the
// canvas or the frame changes and extended with the points read or acquired since.
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "chromatogram/AcqData.h"

namespace elx {

// One pixel column of a line.
struct TScreenPointInfo {
  int X = 0;
  int FirstY = 0, LastY = 0, MinY = 0, MaxY = 0;
  bool operator==(const TScreenPointInfo&) const = default;
};

class TScreenPoints {
 public:
  // A point on the current column extends it; a point on another column starts a new one.
  void Add(int x, int y);
  void Clear() { FItems.clear(); }
  int Count() const { return int(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  const TScreenPointInfo& operator[](int i) const { return FItems.at(size_t(i)); }
  const std::vector<TScreenPointInfo>& Items() const { return FItems; }
  // The column points are being added to (the last one).
  const TScreenPointInfo* Current() const { return FItems.empty() ? nullptr : &FItems.back(); }

 private:
  std::vector<TScreenPointInfo> FItems;
};

// The cache of one data line on one canvas and frame.
class TScrBuf {
 public:
  // True when the cached columns were made for this canvas and frame (nothing to recompute);
  // otherwise the cache is emptied, remembers them and false is returned.
  bool Prepare(uintptr_t canvas, const TPixelRect& frame);
  void AddPoint(int x, int y) { FPoints.Add(x, y); }
  // Forgets everything; the next Prepare starts anew.
  void Invalidate();

  const TScreenPoints& Points() const { return FPoints; }
  // Points of the line read so far (the next refill starts at this index).
  int32_t PointCount() const { return FPointCount; }
  void SetPointCount(int32_t n) { FPointCount = n; }
  // Index of the last point put into the columns, -1 when none.
  int32_t LastPointIndex() const { return FLastPointIndex; }
  void SetLastPointIndex(int32_t i) { FLastPointIndex = i; }
  bool Valid() const { return FValid; }
  const TPixelRect& Frame() const { return FFrame; }

 private:
  uintptr_t FCanvas = 0;
  TPixelRect FFrame;
  bool FValid = false;
  TScreenPoints FPoints;
  int32_t FPointCount = 0;
  int32_t FLastPointIndex = -1;
};

// The caches of all shown documents, one per (document, data line), created on first use.
// Keyed by the document itself, so documents never share or overwrite each other's caches
// whatever their number of lines.
class TScrBufs {
 public:
  TScrBuf& Buffer(const TAcqData* doc, int line);
  TScrBuf* Find(const TAcqData* doc, int line);
  // Drops the caches of one document (it leaves the window or its data changed).
  void Discard(const TAcqData* doc);
  // Drops every cache.
  void Clear() { FBuffers.clear(); }
  int Count() const { return int(FBuffers.size()); }

 private:
  std::map<std::pair<const TAcqData*, int>, std::unique_ptr<TScrBuf>> FBuffers;
};

// A vertex of a cached line's polyline; Move starts a new piece.
struct TPolyVertex {
  int X = 0, Y = 0;
  bool Move = false;
  bool operator==(const TPolyVertex&) const = default;
};

// The drawing of a line's columns: per column (x, first), (x, min), (x, max), (x, last), each
// only when it differs from the vertex before; the very first is a move. At most four
// vertices per column.
std::vector<TPolyVertex> PolylineVertices(const TScreenPoints& points);

// Brings the cache of data line `line` of `doc` up to date for `canvas` and `frame`, mapping
// through the document's view limits: when it is no longer valid it starts over, otherwise
// reading goes on after the last point it consumed. Reading stops at the first point beyond
// the view's maximum X; points before the view or on the previous point's pixel are skipped.
// The document's current line is restored. Returns the number of points consumed this time.
int32_t RefillLine(TScrBuf& buf, TAcqData& doc, int line, uintptr_t canvas, const TPixelRect& frame);

// A point of the acquisition's new-points buffer.
struct TNewPoint {
  int Line = 0;
  double X = 0, Y = 0;  // seconds, signal
};

// Adds newly acquired points to the caches of `doc` that exist: each point within the view's
// X range is mapped and added to its line's cache. The caches then count every point of
// their lines as consumed, so a later refill does not add them a second time.
void AddAcquiredPoints(TScrBufs& bufs, TAcqData& doc, const std::vector<TNewPoint>& points, const TPixelRect& frame);

}  // namespace elx
