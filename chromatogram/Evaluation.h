#pragma once
// Autodetection of one data line as a plain function: from the line's points, the evaluation
// parameters and the method's peak table to baseline segments and peaks. Values are kept in the
// single precision of the records they end up in, so that the document stores exactly what
// this computes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chromatogram/ChromPoint.h"
#include "chromatogram/EvalParams.h"

namespace elx {

struct TBaselineSegment {
  std::string DataName;
  float X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  float X = 0;  // middle, set when the segment is made
};

struct TFoundPeak {
  std::string DataName;
  float X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  int32_t Index1 = -1, Index2 = -1;
  float BaseY1 = 0, BaseY2 = 0;  // baseline under the ends
  float Apex = 0;                // where the search found the maximum
  float X = 0;                   // time of the highest point
  std::optional<float> Height;   // unset when the peak has no width
  float AreaSize = 0;
  float Width = 0;
  int MethodPeak = -1;  // index into the method peaks that name it, or -1
};

struct TLineEvaluation {
  std::vector<TBaselineSegment> Segments;
  std::vector<TFoundPeak> Peaks;
  double MinPeakHeight = 0;     // the height the search kept peaks from
  std::optional<double> Noise;  // the line's noise, when the height was derived from it
};

struct TLineInput {
  std::span<const TChromPoint> Points;
  std::string Name;
  bool DefaultLine = false;  // unknown peaks are searched on the default line only
};

// Baseline classification and segments, the method's excluded ranges, peak search (its smallest
// height from the line's noise with AutoPeakHeight), end snapping, naming by the method's peak
// table and peak parameters, for one line.
TLineEvaluation EvaluateLine(const TLineInput& line, const TEvalParams& params,
                             std::span<const TMethodPeakSpec> methodPeaks, std::span<const TExcludedRange> excluded);

// The first point whose X is not less than x, with its index; beyond the last point the last
// point with the point count as index. Index -1 for an empty line.
TIndexedPoint FindPoint(std::span<const TChromPoint> pts, double x);

// The highest baseline value at x among the segments of `dataName` that cover it (a segment of
// no width gives 0), or none.
std::optional<double> BaselineAt(std::span<const TBaselineSegment> segments, const TEvalParams& params,
                                 const std::string& dataName, double x);

// The method peak nearest to x whose half window holds x (the first on equal distance), on the
// given line when `requireLine`; -1 when none.
int NearestMethodPeak(std::span<const TMethodPeakSpec> methodPeaks, const TEvalParams& params, double x,
                      const std::string& line, bool requireLine);

}  // namespace elx
