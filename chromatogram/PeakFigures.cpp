#include "chromatogram/PeakFigures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace elx {

namespace {

// The median of v (reordered); v is not empty.
double Median(std::vector<double>& v) {
  const size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(mid), v.end());
  const double upper = v[mid];
  if (v.size() % 2 != 0) return upper;
  const double lower = *std::max_element(v.begin(), v.begin() + std::ptrdiff_t(mid));
  return (lower + upper) / 2;
}

// Where the signal above the baseline falls to `level`, walking from the apex point `apex` one
// point at a time in direction `step` up to the point `stop`, interpolated between the two points
// around the crossing.
std::optional<double> Crossing(std::span<const TChromPoint> line, const TPeakShape& peak, size_t apex, size_t stop,
                               int step, double level) {
  const double slope = peak.X2 != peak.X1 ? (peak.BaseY2 - peak.BaseY1) / (peak.X2 - peak.X1) : 0.0;
  auto above = [&](size_t j) { return double(line[j].Y) - (peak.BaseY1 + (double(line[j].X) - peak.X1) * slope); };
  size_t inner = apex;
  while (inner != stop) {
    const size_t j = step < 0 ? inner - 1 : inner + 1;
    const double cj = above(j), ci = above(inner);
    if (cj <= level) {
      const double xj = line[j].X, xi = line[inner].X;
      return ci == cj ? xj : xj + (level - cj) / (ci - cj) * (xi - xj);
    }
    inner = j;
  }
  return std::nullopt;
}

}  // namespace

TNoiseEstimate EstimateNoise(std::span<const TChromPoint> line) {
  TNoiseEstimate out;
  if (line.size() < 3) return out;
  std::vector<double> d(line.size() - 1);
  for (size_t i = 0; i + 1 < line.size(); ++i) d[i] = double(line[i + 1].Y) - double(line[i].Y);
  // 1.4826 scales a median absolute deviation of normal scatter to its standard deviation; a
  // difference of two points scatters √2 times as much as one point. The steep sides of tall
  // peaks are left out in a few rounds (beyond 4 deviations), as they would widen the estimate.
  double centre = 0, sigmaD = 0;
  std::vector<double> kept(d), dev;
  for (int round = 0; round < 8 && !kept.empty(); ++round) {
    dev = kept;
    centre = Median(dev);
    for (size_t i = 0; i < kept.size(); ++i) dev[i] = std::fabs(kept[i] - centre);
    sigmaD = 1.4826 * Median(dev);
    if (sigmaD == 0) break;
    const size_t before = kept.size();
    std::erase_if(kept, [&](double v) { return std::fabs(v - centre) > 4 * sigmaD; });
    if (kept.size() == before) break;
  }
  if (sigmaD == 0) {
    // Most differences equal (a signal in coarse steps, or none at all): the root mean square
    // of the deviations up to their 90th percentile, so that the sides of peaks stay out; none
    // when even that is 0.
    dev.resize(d.size());
    for (size_t i = 0; i < d.size(); ++i) dev[i] = std::fabs(d[i] - centre);
    const size_t at = dev.size() * 9 / 10;
    std::nth_element(dev.begin(), dev.begin() + std::ptrdiff_t(at), dev.end());
    const double q = dev[at];
    double sum = 0;
    size_t n = 0;
    for (const double v : dev)
      if (v <= q) {
        sum += v * v;
        ++n;
      }
    sigmaD = n ? std::sqrt(sum / double(n)) : 0;
  }
  // Scatter at the rounding of the stored single-precision values is no noise.
  double largest = 0;
  for (const TChromPoint& p : line) largest = std::max(largest, std::fabs(double(p.Y)));
  const double resolution = 4 * double(std::numeric_limits<float>::epsilon()) * largest;
  if (sigmaD > resolution && std::isfinite(sigmaD)) out.Sigma = sigmaD / std::sqrt(2.0);
  return out;
}

TNoiseThreshold NoiseThreshold(std::span<const TChromPoint> line, const TNoiseThresholdParams& params) {
  TNoiseThreshold out;
  const TNoiseEstimate noise = EstimateNoise(line);
  if (!noise.Sigma) {
    out.MinPeakHeight = params.FixedHeight;
    return out;
  }
  out.Noise = noise.Sigma;
  out.MinPeakHeight = params.Factor * *noise.Sigma;
  return out;
}

TPeakFigures ComputePeakFigures(std::span<const TChromPoint> line, const TPeakShape& peak,
                                const TNoiseEstimate& noise) {
  TPeakFigures out;
  if (peak.Height && noise.Sigma) out.SignalToNoise = *peak.Height / *noise.Sigma;
  if (line.empty() || !peak.Height || !(*peak.Height > 0) || peak.Index1 < 0) return out;
  const size_t last = line.size() - 1;
  const size_t i1 = size_t(std::min<int64_t>(peak.Index1, int64_t(last)));
  const size_t i2 = size_t(std::clamp<int64_t>(peak.Index2, 0, int64_t(last)));
  if (i1 >= i2) return out;
  // The apex point: the first with the highest signal, as the peak's time is found.
  size_t apex = i1;
  for (size_t i = i1; i <= i2; ++i)
    if (line[i].Y > line[apex].Y) apex = i;
  const double h = *peak.Height;

  const auto front = Crossing(line, peak, apex, i1, -1, h / 2), back = Crossing(line, peak, apex, i2, +1, h / 2);
  if (front && back && *back > *front) {
    out.WidthHalf = *back - *front;
    out.Plates = 5.54 * (peak.X / *out.WidthHalf) * (peak.X / *out.WidthHalf);
  }
  const auto front10 = Crossing(line, peak, apex, i1, -1, h / 10),
             back10 = Crossing(line, peak, apex, i2, +1, h / 10);
  const double apexX = line[apex].X;
  if (front10 && back10 && *front10 < apexX && *back10 > apexX)
    out.Asymmetry = (*back10 - apexX) / (apexX - *front10);
  return out;
}

std::optional<double> Resolution(double x1, std::optional<double> widthHalf1, double x2,
                                 std::optional<double> widthHalf2) {
  if (!widthHalf1 || !widthHalf2 || !(*widthHalf1 + *widthHalf2 > 0)) return std::nullopt;
  return 1.18 * (x2 - x1) / (*widthHalf1 + *widthHalf2);
}

}  // namespace elx
