/*
 * Binary searches over points in rising X. The two differ only in whether a point equal to x lies
 * before the returned index.
 */
#include "chromatogram/ChromPoint.h"

#include <algorithm>

namespace elx {

size_t LowerBoundX(std::span<const TChromPoint> pts, double x) {
  return size_t(std::partition_point(pts.begin(), pts.end(), [x](const TChromPoint& p) { return double(p.X) < x; }) -
                pts.begin());
}

size_t UpperBoundX(std::span<const TChromPoint> pts, double x) {
  return size_t(std::partition_point(pts.begin(), pts.end(), [x](const TChromPoint& p) { return double(p.X) <= x; }) -
                pts.begin());
}

}  // namespace elx
