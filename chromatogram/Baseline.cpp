/*
 * Finds baseline and peak regions in a chromatogram. ClassifyBaseline flags each point 1 for
 * baseline or 0 for disturbed, using the variance of a sliding window over a Gaussian-smoothed
 * copy. PeakRegions takes those flags and, for each run of zeros, gives the run's bounds and an
 * averaged baseline anchor on each side. Both calls are meant to take the same baseMinInterval.
 */
#include "chromatogram/Baseline.h"

#include <algorithm>
#include <cmath>

#include "chromatogram/Smooth.h"

namespace elx {

std::vector<uint8_t> ClassifyBaseline(std::span<const TChromPoint> pts, double baseMinInterval, double baseMaxDiff) {
  const size_t n = pts.size();
  std::vector<uint8_t> flags(n, 0);
  // Fewer than two points, or a non-finite interval, leave every point flagged as disturbed.
  if (n < 2 || !std::isfinite(baseMinInterval)) return flags;
  const double dx = (double(pts[n - 1].X) - double(pts[0].X)) / double(n - 1);
  if (dx == 0 || !std::isfinite(dx)) return flags;
  double mr = std::nearbyint(baseMinInterval / dx);
  // For example, 101 points spanning 0..10 give dx = 0.1, so an interval of 2 gives m = 20 and 81
  // windows.
  size_t m = mr < 10 ? 10 : (mr > double(n) ? n : size_t(mr));
  if (n < 2 * m) return flags;

  // A minimum interval of 0 or less still classifies, over the shortest window and unsmoothed.
  std::vector<TChromPoint> copy(pts.begin(), pts.end());
  if (baseMinInterval > 0) GaussSmooth(copy, baseMinInterval / 4);

  if (baseMaxDiff == 0) baseMaxDiff = 1e-5;
  const double md = double(m);
  // V equals m² times the window's variance, so a window is disturbed when its standard deviation
  // exceeds baseMaxDiff.
  const double threshold = baseMaxDiff * baseMaxDiff * md * md;

  // V_j = m*sum(y^2) - (sum y)^2 over the window j .. j+m-1, for j = 0 .. n-m-1. Running sums,
  // replaced every m windows by exact sums so that rounding does not build up.
  const size_t windows = n - m;
  std::vector<double> v(windows);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < m; ++i) {
    double y = copy[i].Y;
    s1 += y;
    s2 += y * y;
  }
  for (size_t j = 0; j < windows; ++j) {
    if (j > 0) {
      if (j % m == 0) {
        s1 = s2 = 0;
        for (size_t i = j; i < j + m; ++i) {
          double y = copy[i].Y;
          s1 += y;
          s2 += y * y;
        }
      } else {
        double out = copy[j - 1].Y, in = copy[j + m - 1].Y;
        s1 += in - out;
        s2 += in * in - out * out;
      }
    }
    v[j] = md * s2 - s1 * s1;
  }

  // With m = 20 the shift is 10, so point k uses the window k-10..k+9, roughly centred on k; the
  // index is clamped at both ends.
  const ptrdiff_t shift = ptrdiff_t(m - m / 2);
  double disturbed = pts[0].X;
  size_t mark = 0;
  for (size_t k = 0; k < n; ++k) {
    ptrdiff_t j = std::clamp<ptrdiff_t>(ptrdiff_t(k) - shift, 0, ptrdiff_t(windows) - 1);
    double vk = v[size_t(j)];
    if (vk > threshold || std::isnan(vk)) {
      disturbed = pts[k].X;
      // Pending points since the last decision stay 0.
      std::fill(flags.begin() + std::ptrdiff_t(mark), flags.begin() + std::ptrdiff_t(k) + 1, uint8_t(0));
      mark = k + 1;
    } else if (double(pts[k].X) - disturbed >= baseMinInterval) {
      std::fill(flags.begin() + std::ptrdiff_t(mark), flags.begin() + std::ptrdiff_t(k) + 1, uint8_t(1));
      mark = k + 1;
    }
  }
  return flags;
}

std::vector<TPeakRegion> PeakRegions(std::span<const TChromPoint> pts, std::span<const uint8_t> flags,
                                     double baseMinInterval) {
  std::vector<TPeakRegion> out;
  const size_t n = std::min(pts.size(), flags.size());
  const double quarter = baseMinInterval / 4, halfInterval = baseMinInterval / 2;
  size_t i = 0;
  while (i < n) {
    if (flags[i]) {
      ++i;
      continue;
    }
    TPeakRegion r;
    r.First = i;
    while (i < n && !flags[i]) ++i;
    r.Last = i - 1;

    // Left: walk over baseline points to the first one more than a quarter interval away.
    const double xs = pts[r.First].X;
    size_t start = r.First;
    // If no baseline point precedes the region, start stays at the region's first point and that
    // point is its own anchor.
    while (start > 0 && flags[start - 1]) {
      --start;
      if (xs - double(pts[start].X) > quarter) break;
    }
    double sx = pts[start].X, sy = pts[start].Y;
    int cnt = 1;
    // Averages from start leftward while within half an interval; with spacing 0.1 and an interval
    // of 2 this is about the points 0.6 to 1.0 before the region, five in all.
    for (size_t j = start; j > 0 && flags[j - 1] && xs - double(pts[j - 1].X) <= halfInterval; --j) {
      sx += pts[j - 1].X;
      sy += pts[j - 1].Y;
      ++cnt;
    }
    r.X1 = sx / cnt;
    r.Y1 = sy / cnt;

    // Right: the same after the region.
    const double xe = pts[r.Last].X;
    size_t stop = r.Last;
    // Mirrors the left side, walking rightward from the region's last point.
    while (stop + 1 < n && flags[stop + 1]) {
      ++stop;
      if (double(pts[stop].X) - xe > quarter) break;
    }
    sx = pts[stop].X;
    sy = pts[stop].Y;
    cnt = 1;
    for (size_t j = stop; j + 1 < n && flags[j + 1] && double(pts[j + 1].X) - xe <= halfInterval; ++j) {
      sx += pts[j + 1].X;
      sy += pts[j + 1].Y;
      ++cnt;
    }
    r.X2 = sx / cnt;
    r.Y2 = sy / cnt;
    out.push_back(r);
  }
  return out;
}

}  // namespace elx
