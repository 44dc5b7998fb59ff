#pragma once
// Position, height, area and plates of a peak, computed on a line's points.
#include <optional>

#include "chromatogram/ChromPoint.h"

namespace elx {

struct TPeakParams {
  double X = 0;       // time of the first point with the highest signal
  std::optional<double> Height;  // unset when the peak has no width
  double AreaSize = 0;  // sum of the positive signal above the baseline, in signal units x points
  double Width = 0;
};

// Points i1 .. i2 of the line (clamped to it), baseline from (x1, baseY1) to (x2, baseY2).
TPeakParams ComputePeakParams(std::span<const TChromPoint> line, int64_t i1, int64_t i2, double x1, double x2,
                              double baseY1, double baseY2);

// Theoretical plates from the crossings of half the height by the raw signal between the
// peak's ends; 0 when the peak never crosses on both sides.
double TheoreticalPlates(std::span<const TChromPoint> line, int64_t i1, int64_t i2, double x1, double y1, double apex,
                         double height);

}  // namespace elx
