#include "chromatogram/Smooth.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace elx {

void GaussSmooth(std::span<TChromPoint> pts, double sigma) {
  const size_t n = pts.size();
  if (n < 16 || !(sigma > 0) || !std::isfinite(sigma)) return;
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

  // The same sums as a ring of the last 64 unsmoothed values would give, laid out for speed:
  // the line is padded with its end values so that no point needs a bounds check, and the
  // sums are built block by block so that they stay in the cache.
  const size_t pad = size_t(count - 1);
  std::vector<float> y(n + 2 * pad);
  for (size_t i = 0; i < pad; ++i) {
    y[i] = pts[0].Y;
    y[n + pad + i] = pts[n - 1].Y;
  }
  for (size_t i = 0; i < n; ++i) y[pad + i] = pts[i].Y;
  float wf[kMaxWeights];
  for (int k = 0; k < count; ++k) wf[k] = float(w[k]);
  const float inv = float(1.0 / sum);
  constexpr size_t kBlock = 512;
  float acc[kBlock];
  for (size_t b = 0; b < n; b += kBlock) {
    const size_t len = std::min(kBlock, n - b);
    const float* c = y.data() + pad + b;
    for (size_t i = 0; i < len; ++i) acc[i] = c[i] * wf[0];
    for (int k = 1; k < count; ++k) {
      const float wk = wf[k];
      const float* r = c + k;
      const float* l = c - k;
      for (size_t i = 0; i < len; ++i) acc[i] += wk * (r[i] + l[i]);
    }
    for (size_t i = 0; i < len; ++i) pts[b + i].Y = acc[i] * inv;
  }
}

}  // namespace elx
