#pragma once
// Peak search inside one baseline segment.
#include <functional>
#include <vector>

#include "chromatogram/ChromPoint.h"

namespace elx {

struct TPeakSearchParams {
  double MinPeakWidth = 12;    // s
  double MinPeakHeight = 0.01;
};

// A peak found in a segment: apex time and the times of its two ends.
struct TPeakCandidate {
  double Apex = 0;
  double X1 = 0;
  double X2 = 0;
  double Height = 0;  // corrected, smoothed value at the apex
};

// Searches the points with x1 < X <= x2 of a line: the segment's straight line (x1,y1)-(x2,y2)
// is subtracted, the rest smoothed with sigma MinPeakWidth/2 and scanned for maxima that
// stand at least MinPeakWidth apart. `accept(apex)` may refuse a maximum (known peaks only).
// A fall that goes on below a minimum is no maximum, and two maxima whose ends are the same
// points give one peak (the higher): no two candidates share both ends.
std::vector<TPeakCandidate> SearchSegment(std::span<const TChromPoint> line, double x1, double y1, double x2,
                                          double y2, const TPeakSearchParams& params,
                                          const std::function<bool(double apex)>& accept = {});

}  // namespace elx
