#pragma once
// Synthetic data lines for the processing tests; plain points, no records.
#include <cmath>
#include <vector>

#include "chromatogram/ChromPoint.h"

namespace elx::test {

struct TGauss {
  double Center, Sigma, Height;
};

// A line sampled at `hz` for `seconds` with Gaussian peaks on a flat baseline.
inline std::vector<TChromPoint> GaussLine(double seconds, double hz, const std::vector<TGauss>& peaks,
                                          double base = 0) {
  const size_t n = size_t(seconds * hz);
  std::vector<TChromPoint> pts(n);
  for (size_t i = 0; i < n; ++i) {
    const double x = double(i) / hz;
    double y = base;
    for (const TGauss& g : peaks) y += g.Height * std::exp(-0.5 * std::pow((x - g.Center) / g.Sigma, 2));
    pts[i] = {float(x), float(y)};
  }
  return pts;
}

}  // namespace elx::test
