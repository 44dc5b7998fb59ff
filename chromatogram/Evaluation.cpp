#include "chromatogram/Evaluation.h"

#include <algorithm>
#include <cmath>

#include "chromatogram/Baseline.h"
#include "chromatogram/PeakFigures.h"
#include "chromatogram/PeakParams.h"
#include "chromatogram/PeakSearch.h"

namespace elx {

namespace {

// Snaps both ends of a segment onto data points.
void SnapEnds(std::span<const TChromPoint> pts, TBaselineSegment& s) {
  if (const TIndexedPoint p = FindPoint(pts, s.X1); p.Index >= 0) {
    s.X1 = p.X;
    s.Y1 = p.Y;
  }
  if (const TIndexedPoint p = FindPoint(pts, s.X2); p.Index >= 0) {
    s.X2 = p.X;
    s.Y2 = p.Y;
  }
}

// Segments around the peak regions, kept by the method's peak table: a region with a method peak
// of this line stays; on other lines nothing else does; on the default line a region with a
// method peak of another line goes, and the rest stays unless only known peaks are wanted.
std::vector<TBaselineSegment> BuildSegments(const TLineInput& line, const TEvalParams& params,
                                            std::span<const TMethodPeakSpec> methodPeaks) {
  std::vector<TBaselineSegment> segs;
  const double bmi = params.BaseMinInterval;
  const auto flags = ClassifyBaseline(line.Points, bmi, params.BaseMaxDiff);
  bool havePrevious = false;
  for (const TPeakRegion& r : PeakRegions(line.Points, flags, bmi)) {
    // Only the segment just made is checked for being too short, never the last one.
    if (havePrevious && segs.back().X2 - segs.back().X1 < bmi) segs.pop_back();
    havePrevious = false;
    auto inside = [&](const TMethodPeakSpec& p) { return p.X >= r.X1 && p.X <= r.X2; };
    bool keep;
    if (std::any_of(methodPeaks.begin(), methodPeaks.end(),
                    [&](const TMethodPeakSpec& p) { return inside(p) && params.LineMatches(p.DataName, line.Name); }))
      keep = true;
    else if (!line.DefaultLine)
      keep = false;
    else if (std::any_of(methodPeaks.begin(), methodPeaks.end(), inside))
      keep = false;
    else
      keep = !params.NoUnknownPeaks;
    if (!keep) continue;
    TBaselineSegment s;
    s.DataName = line.Name;
    s.X1 = float(r.X1);
    s.Y1 = float(r.Y1);
    s.X2 = float(r.X2);
    s.Y2 = float(r.Y2);
    s.X = float((r.X1 + r.X2) / 2);
    segs.push_back(std::move(s));
    havePrevious = true;
  }
  return segs;
}

// Cuts the method's excluded ranges out of the segments (a segment split around a range gives a
// second piece, which is cut in turn).
void ExcludeRanges(std::span<const TChromPoint> pts, std::span<const TExcludedRange> excluded,
                   std::vector<TBaselineSegment>& segs) {
  for (ptrdiff_t si = 0; si < ptrdiff_t(segs.size()); ++si) {
    for (const TExcludedRange& e : excluded) {
      TBaselineSegment& s = segs[size_t(si)];
      const float mx1 = e.X1, mx2 = e.X2, sx1 = s.X1, sx2 = s.X2;
      if (mx1 >= sx2 || mx2 <= sx1) continue;
      if (mx1 > sx1 && mx2 >= sx2) {
        s.X2 = mx1;
        SnapEnds(pts, s);
      } else if (mx1 > sx1 && mx2 < sx2) {
        TBaselineSegment piece;
        piece.DataName = s.DataName;
        piece.X1 = mx2;
        piece.X2 = sx2;
        piece.Y2 = s.Y2;
        piece.X = (piece.X1 + piece.X2) / 2;
        s.X2 = mx1;
        SnapEnds(pts, s);
        SnapEnds(pts, piece);
        segs.push_back(std::move(piece));  // `s` is not used after this
      } else if (mx1 <= sx1 && mx2 < sx2) {
        s.X1 = mx2;
        SnapEnds(pts, s);
      } else {
        segs.erase(segs.begin() + si);
        --si;
        break;
      }
    }
  }
}

}  // namespace

TIndexedPoint FindPoint(std::span<const TChromPoint> pts, double x) {
  if (pts.empty()) return {};
  const size_t i = LowerBoundX(pts, x);
  const TChromPoint& p = pts[std::min(i, pts.size() - 1)];
  return {p.X, p.Y, int32_t(i)};
}

std::optional<double> BaselineAt(std::span<const TBaselineSegment> segments, const TEvalParams& params,
                                 const std::string& dataName, double x) {
  std::optional<double> best;
  for (const TBaselineSegment& s : segments) {
    if (!params.LineMatches(dataName, s.DataName)) continue;
    const double x1 = s.X1, x2 = s.X2;
    if (x < x1 || x > x2) continue;
    const double y1 = s.Y1, y2 = s.Y2;
    const double v = x1 == x2 ? 0.0 : y1 + (x - x1) * (y2 - y1) / (x2 - x1);
    if (!best || v > *best) best = v;
  }
  return best;
}

int NearestMethodPeak(std::span<const TMethodPeakSpec> methodPeaks, const TEvalParams& params, double x,
                      const std::string& line, bool requireLine) {
  int best = -1;
  double bestD = 0;
  for (size_t i = 0; i < methodPeaks.size(); ++i) {
    const TMethodPeakSpec& m = methodPeaks[i];
    if (requireLine && !params.LineMatches(m.DataName, line)) continue;
    const double d = std::fabs(m.X - x);
    if (d <= params.HalfWindow(m.Window) && (best < 0 || d < bestD)) {
      best = int(i);
      bestD = d;
    }
  }
  return best;
}

TLineEvaluation EvaluateLine(const TLineInput& line, const TEvalParams& params,
                             std::span<const TMethodPeakSpec> methodPeaks, std::span<const TExcludedRange> excluded) {
  const std::span<const TChromPoint> pts = line.Points;
  TLineEvaluation out;
  out.Segments = BuildSegments(line, params, methodPeaks);
  ExcludeRanges(pts, excluded, out.Segments);

  // Peak search in every segment. Other lines than the default one keep only known peaks: a
  // method peak of this line within half its window. Method peaks of other lines at the same
  // time (two detectors seeing one compound) do not stand in the way.
  const bool onlyKnown = line.DefaultLine ? params.NoUnknownPeaks : true;
  auto accept = [&](double apex) {
    if (!onlyKnown) return true;
    return std::any_of(methodPeaks.begin(), methodPeaks.end(), [&](const TMethodPeakSpec& p) {
      return std::fabs(p.X - apex) <= params.HalfWindow(p.Window) && params.LineMatches(p.DataName, line.Name);
    });
  };
  TPeakSearchParams search{params.MinPeakWidth, params.MinPeakHeight};
  if (params.AutoPeakHeight) {
    const TNoiseThreshold t = NoiseThreshold(pts, {params.NoiseFactor, params.MinPeakHeight});
    search.MinPeakHeight = t.MinPeakHeight;
    out.Noise = t.Noise;
  }
  out.MinPeakHeight = search.MinPeakHeight;
  for (const TBaselineSegment& s : out.Segments)
    for (const TPeakCandidate& c : SearchSegment(pts, s.X1, s.Y1, s.X2, s.Y2, search, accept)) {
      TFoundPeak p;
      p.DataName = line.Name;
      p.Apex = p.X = float(c.Apex);
      p.X1 = float(c.X1);
      p.X2 = float(c.X2);
      out.Peaks.push_back(std::move(p));
    }

  for (TFoundPeak& p : out.Peaks) {
    // Ends on data points, with the baseline under them (the point itself where none is).
    if (const TIndexedPoint a = FindPoint(pts, p.X1); a.Index >= 0) {
      p.X1 = a.X;
      p.Y1 = a.Y;
      p.Index1 = a.Index;
      p.BaseY1 = float(BaselineAt(out.Segments, params, p.DataName, a.X).value_or(a.Y));
    }
    if (const TIndexedPoint b = FindPoint(pts, p.X2); b.Index >= 0) {
      p.X2 = b.X;
      p.Y2 = b.Y;
      p.Index2 = b.Index;
      p.BaseY2 = float(BaselineAt(out.Segments, params, p.DataName, b.X).value_or(b.Y));
    }
    // Named by the method peak nearest to where the search found it.
    p.MethodPeak = NearestMethodPeak(methodPeaks, params, p.Apex, p.DataName, true);
    const TPeakParams r = ComputePeakParams(pts, p.Index1, p.Index2, p.X1, p.X2, p.BaseY1, p.BaseY2);
    p.X = float(r.X);
    if (r.Height) p.Height = float(*r.Height);
    p.AreaSize = float(r.AreaSize);
    p.Width = float(r.Width);
  }
  return out;
}

}  // namespace elx
