/*
 * Measures a peak on points i1..i2 against a straight baseline: the apex, the height above the
 * baseline and the summed positive area. TheoreticalPlates instead scans the raw signal for
 * changes between above and below half height. The first change at or before the apex and the next
 * one at or after it give the half-height width.
 */
#include "chromatogram/PeakParams.h"

#include <algorithm>
#include <cmath>

namespace elx {

TPeakParams ComputePeakParams(std::span<const TChromPoint> line, int64_t i1, int64_t i2, double x1, double x2,
                              double baseY1, double baseY2) {
  TPeakParams r;
  r.Width = x2 - x1;
  if (line.empty()) return r;
  const int64_t last = int64_t(line.size()) - 1;
  // Indexes beyond the line are moved to its ends. If i1 > i2 after clamping, the loop is empty: X
  // stays 0, Height stays unset and the area is 0.
  i1 = std::clamp<int64_t>(i1, 0, last);
  i2 = std::clamp<int64_t>(i2, 0, last);
  const bool sloped = x1 != x2;
  const double slope = sloped ? (baseY2 - baseY1) / (x2 - x1) : 0.0;
  // When x1 == x2, the baseline counts as 0 rather than baseY1, and Height stays unset.
  auto base = [&](double x) { return sloped ? baseY1 + (x - x1) * slope : 0.0; };
  double top = -INFINITY;
  double area = 0;
  bool any = false;
  for (int64_t i = i1; i <= i2; ++i) {
    const TChromPoint& p = line[size_t(i)];
    // Non-finite points add nothing to the apex or the area.
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) continue;
    // The strict > keeps the first of several equal maxima.
    if (!any || p.Y > top) {
      top = p.Y;
      r.X = p.X;
      any = true;
    }
    double d = double(p.Y) - base(p.X);
    // Points below the baseline do not subtract. Signals 5 and 0 over a baseline of 2 give 3 + 0 =
    // 3.
    if (d > 0) area += d;
  }
  r.AreaSize = area;
  if (any && sloped) r.Height = top - base(r.X);
  return r;
}

double TheoreticalPlates(std::span<const TChromPoint> line, int64_t i1, int64_t i2, double x1, double y1, double apex,
                         double height) {
  if (line.empty()) return 0;
  const int64_t last = int64_t(line.size()) - 1;
  i1 = std::clamp<int64_t>(i1, 0, last);
  i2 = std::clamp<int64_t>(i2, 0, last);
  const double level = height / 2;
  // Starting from y1 lets the first point itself count as a crossing.
  bool prevAbove = y1 - level > 0;
  double tl = 0, tr = 0;
  bool haveL = false, haveR = false;
  for (int64_t i = i1; i <= i2; ++i) {
    const double x = line[size_t(i)].X;
    const bool above = double(line[size_t(i)].Y) - level > 0;
    if (above != prevAbove) {
      if (!haveL) {
        if (x <= apex) {
          tl = x;
          haveL = true;
        }
      } else if (!haveR) {
        if (x >= apex) {
          tr = x;
          haveR = true;
        }
      } else {
        // A third change of side ends the scan.
        break;
      }
    }
    prevAbove = above;
  }
  // For apex 100, tl 98 and tr 102, the result is 5.54·(100/4)² = 3462.5. A missing crossing, or
  // one at time 0, gives 0.
  if (tl > 0 && tr > 0 && tr != tl) return 5.54 * std::pow(apex / (tr - tl), 2);
  return 0;
}

}  // namespace elx
