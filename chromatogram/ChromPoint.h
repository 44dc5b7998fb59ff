#pragma once
// A chromatogram point as stored in a data line: time in seconds and signal, both singles.
#include <cstdint>
#include <span>
#include <vector>

namespace elx {

struct TChromPoint {
  float X;
  float Y;
};
static_assert(sizeof(TChromPoint) == 8, "a point is 8 bytes on disk");

// A point together with its index in the line.
struct TIndexedPoint {
  float X = 0;
  float Y = 0;
  int32_t Index = -1;
};

// Index of the first point whose X is not less than x (points are in rising X); the point
// count when x lies beyond the last point.
size_t LowerBoundX(std::span<const TChromPoint> pts, double x);
// Index of the first point whose X is greater than x.
size_t UpperBoundX(std::span<const TChromPoint> pts, double x);

}  // namespace elx
