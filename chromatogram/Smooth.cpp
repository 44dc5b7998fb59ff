#include "chromatogram/Smooth.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace elx {

void GaussSmooth(std::span<TChromPoint> pts, double sigma) {
  const size_t n = pts.size();
  if (n < 16 || sigma == 0 || !std::isfinite(sigma)) return;
  const double dx = (double(pts[n - 1].X) - double(pts[0].X)) / double(n - 1);
  constexpr int kMaxWeights = 64;
  double w[kMaxWeights];
  const double w0 = (1.0 / std::sqrt(2.0 * M_PI)) / sigma;
  int count = 0;
  for (int k = 0; k < kMaxWeights; ++k) {
    double d = k * dx;
    w[k] = w0 * std::exp(-(d * d) / (sigma * sigma));
    count = k + 1;
    if (w[k] < 0.01 * w[0]) break;
  }
  if (count - 1 < 2) return;
  double sum = 0;
  for (int k = 0; k < count; ++k) sum += w[k];
  if (!std::isfinite(sum) || sum == 0) return;

  // The same sums as a ring of the last 64 unsmoothed values would give, laid out so that the
  // inner loop runs over contiguous points.
  const ptrdiff_t sn = ptrdiff_t(n);
  std::vector<float> y(n);
  for (size_t i = 0; i < n; ++i) y[i] = pts[i].Y;
  std::vector<double> acc(n);
  for (size_t i = 0; i < n; ++i) acc[i] = double(y[i]) * w[0];
  for (int k = 1; k < count; ++k) {
    const double wk = w[k];
    const ptrdiff_t lo = std::min<ptrdiff_t>(k, sn), hi = std::max<ptrdiff_t>(sn - k, lo);
    for (ptrdiff_t i = 0; i < lo; ++i)
      acc[size_t(i)] += wk * (double(y[size_t(std::min(i + k, sn - 1))]) + double(y[0]));
    for (ptrdiff_t i = lo; i < hi; ++i) acc[size_t(i)] += wk * (double(y[size_t(i + k)]) + double(y[size_t(i - k)]));
    for (ptrdiff_t i = hi; i < sn; ++i)
      acc[size_t(i)] += wk * (double(y[size_t(sn - 1)]) + double(y[size_t(std::max<ptrdiff_t>(i - k, 0))]));
  }
  const double inv = 1.0 / sum;
  for (size_t i = 0; i < n; ++i) pts[i].Y = float(acc[i] * inv);
}

size_t LowerBoundX(std::span<const TChromPoint> pts, double x) {
  return size_t(std::partition_point(pts.begin(), pts.end(), [x](const TChromPoint& p) { return double(p.X) < x; }) -
                pts.begin());
}

size_t UpperBoundX(std::span<const TChromPoint> pts, double x) {
  return size_t(std::partition_point(pts.begin(), pts.end(), [x](const TChromPoint& p) { return double(p.X) <= x; }) -
                pts.begin());
}

}  // namespace elx
