#pragma once
#include "chromatogram/ChromPoint.h"

namespace elx {

// Gaussian smoothing of the Y values in place. Right neighbours are read unsmoothed from the
// array, left neighbours from a ring of the last 64 unsmoothed values; the ends repeat. The sum
// is divided by the one-sided weight sum, so a constant comes out scaled by (2S - w0)/S: the
// baseline and peak searches are tuned to that scale. Nothing happens below 16 points, for a
// sigma of 0 or less, or when fewer than 3 weights are significant.
void GaussSmooth(std::span<TChromPoint> pts, double sigma);

}  // namespace elx
