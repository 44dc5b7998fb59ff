#include "chromatogram/PeakSearch.h"

#include <cmath>

#include "chromatogram/Smooth.h"

namespace elx {

namespace {

// The lowest point beside the apex, walking away from it (step -1: left, +1: right). The walk
// ends 2.25 times the half-height distance out, or where the signal has risen again for more
// than twice the peak width.
double PeakEnd(std::span<const TChromPoint> p, size_t k, double apex, int step, double width) {
  const double half = p[k].Y / 2.0;
  double lowX = apex, lowY = p[k].Y;
  bool haveLimit = false;
  double limit = 0;
  for (ptrdiff_t j = ptrdiff_t(k) + step; j >= 0 && j < ptrdiff_t(p.size()); j += step) {
    const double x = p[size_t(j)].X, y = p[size_t(j)].Y;
    if (!haveLimit && y <= half) {
      haveLimit = true;
      limit = apex + 2.25 * (x - apex);
    } else if (haveLimit && (step < 0 ? x < limit : x > limit)) {
      break;
    }
    if (y > lowY) {
      if (step < 0 ? x < lowX - 2 * width : x > lowX + 2 * width) break;
    } else {
      lowX = x;
      lowY = y;
    }
  }
  return lowX;
}

// Adds a peak unless an earlier one has the same two ends: two maxima whose walks to the sides
// end on the same lowest points (noise on a peak's top, a second maximum past a shallow dip)
// enclose one peak, which is kept once, at the higher maximum.
void AddCandidate(std::vector<TPeakCandidate>& out, const TPeakCandidate& c) {
  // Only peaks whose apex lies inside the new one's ends can share them.
  for (auto it = out.rbegin(); it != out.rend() && it->Apex >= c.X1; ++it) {
    if (it->X1 != c.X1 || it->X2 != c.X2) continue;
    if (std::fabs(c.Height) > std::fabs(it->Height)) *it = c;
    return;
  }
  out.push_back(c);
}

}  // namespace

std::vector<TPeakCandidate> SearchSegment(std::span<const TChromPoint> line, double x1, double y1, double x2,
                                          double y2, const TPeakSearchParams& params,
                                          const std::function<bool(double apex)>& accept) {
  std::vector<TPeakCandidate> out;
  const size_t first = UpperBoundX(line, x1), last = UpperBoundX(line, x2);
  if (first >= last) return out;
  std::vector<TChromPoint> p(line.begin() + std::ptrdiff_t(first), line.begin() + std::ptrdiff_t(last));
  const double slope = x2 != x1 ? (y2 - y1) / (x2 - x1) : 0.0;
  for (TChromPoint& q : p) q.Y = float(double(q.Y) - (y1 + (double(q.X) - x1) * slope));
  GaussSmooth(p, params.MinPeakWidth / 2);

  const double w = params.MinPeakWidth;
  const double xFirst = p.front().X, xLast = p.back().X;
  bool rising = true;
  // After a minimum the rise has not yet passed it: best is still that minimum, and xa the
  // position of the maximum before it.
  bool fromMinimum = false;
  double best = 0, xa = xFirst, xb = xFirst;
  for (size_t i = 0; i < p.size(); ++i) {
    const double x = p[i].X, y = p[i].Y;
    if (rising) {
      if (y > best) {
        best = y;
        xa = xb = x;
        fromMinimum = false;
      } else if (y == best) {
        xb = x;
      } else if (fromMinimum) {
        // The signal falls below the minimum again before it ever rose above it: the fall goes
        // on. (Taken for a maximum, this gave a second peak inside the previous one, between its
        // apex and the minimum, often with the same ends and area.)
        best = y;
        xb = x;
        rising = false;
      } else if (x >= xa + w) {
        if (best >= 0) {
          const double apex = (xa + xb) / 2;
          if (apex > xFirst + w / 3 && apex < xLast - w / 3) {
            // The last point at or before the apex decides the height.
            size_t k = UpperBoundX(p, apex);
            k = k ? k - 1 : 0;
            if (std::fabs(p[k].Y) >= params.MinPeakHeight && (!accept || accept(apex)))
              AddCandidate(out, {apex, PeakEnd(p, k, apex, -1, w), PeakEnd(p, k, apex, +1, w), p[k].Y});
          }
        }
        rising = false;
      }
    } else {
      if (y < best) {
        best = y;
        xb = x;
      } else if (x >= xb + w) {
        rising = true;
        fromMinimum = true;
      }
    }
  }
  return out;
}

}  // namespace elx
