#pragma once
// Baseline classification of a data line and the peak regions between baseline stretches.
#include <cstdint>
#include <vector>

#include "chromatogram/ChromPoint.h"

namespace elx {

// One flag per point: 1 where the signal is baseline, 0 inside a peak region. A point is
// baseline when the smoothed signal's standard deviation over a window of baseMinInterval
// stays at or below baseMaxDiff for at least baseMinInterval since the last disturbed point.
// The window is at least 10 points; a baseMinInterval of 0 or less classifies over 10 points
// without smoothing, so that every undisturbed point is baseline. Lines shorter than two
// windows, or without a time step, are not classified (all 0).
std::vector<uint8_t> ClassifyBaseline(std::span<const TChromPoint> pts, double baseMinInterval, double baseMaxDiff);

// A peak region with the baseline averages on either side of it.
struct TPeakRegion {
  size_t First = 0, Last = 0;  // the region's points
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

// For every run of peak-region points: the left end is the average of the baseline points
// that lie between baseMinInterval/4 and baseMinInterval/2 before the run (the walk starts at
// the first point more than a quarter interval away, or at the start of the baseline stretch),
// the right end likewise after it. A run with no baseline beside it takes its own end point.
std::vector<TPeakRegion> PeakRegions(std::span<const TChromPoint> pts, std::span<const uint8_t> flags,
                                     double baseMinInterval);

}  // namespace elx
