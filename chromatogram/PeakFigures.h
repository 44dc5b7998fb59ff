#pragma once
// What a chromatographer reads off a peak besides its stored position, height and area: the noise
// of its line, the width at half height, plates, asymmetry, resolution and signal-to-noise. Plain
// functions on a line's points; nothing here is stored in a record.
#include <cstdint>
#include <optional>
#include <span>

#include "chromatogram/ChromPoint.h"

namespace elx {

// The noise of a line: the standard deviation of the signal's short-term scatter, estimated
// robustly from the first differences (their median absolute deviation, scaled to a standard
// deviation and divided by √2), so that peaks, drift and steps hardly change it. Where most
// differences are equal (a signal in coarse detector steps) the root mean square of the
// deviations up to their 90th percentile stands in. Unset for fewer than 3 points or a line without any scatter (beyond
// the rounding of single-precision values).
struct TNoiseEstimate {
  std::optional<double> Sigma;
};
TNoiseEstimate EstimateNoise(std::span<const TChromPoint> line);

// The smallest peak height the search keeps, from the noise: Factor times the noise. A line
// without noise keeps the fixed height.
struct TNoiseThresholdParams {
  static constexpr double kDefaultFactor = 10;
  double Factor = kDefaultFactor;
  double FixedHeight = 0.01;  // taken when the line has no noise to measure
};
struct TNoiseThreshold {
  double MinPeakHeight = 0;
  std::optional<double> Noise;  // unset: the fixed height was taken
};
TNoiseThreshold NoiseThreshold(std::span<const TChromPoint> line, const TNoiseThresholdParams& params);

// A peak as the document stores it: points Index1 .. Index2, baseline from (X1, BaseY1) to
// (X2, BaseY2), apex time X and height above the baseline.
struct TPeakShape {
  int64_t Index1 = -1, Index2 = -1;
  double X1 = 0, X2 = 0, BaseY1 = 0, BaseY2 = 0;
  double X = 0;
  std::optional<double> Height;
};

// Figures of one peak. Widths in the unit of the points' times (s). Each is unset where the
// signal between the peak's ends does not give it (a level never crossed on one side, a
// height of 0).
struct TPeakFigures {
  std::optional<double> WidthHalf;      // width at half height above the baseline
  std::optional<double> Plates;         // 5.54 (X / WidthHalf)²
  std::optional<double> Asymmetry;      // at 10 % of the height: (back half-width) / (front half-width)
  std::optional<double> SignalToNoise;  // height / noise of the line
};
TPeakFigures ComputePeakFigures(std::span<const TChromPoint> line, const TPeakShape& peak,
                                const TNoiseEstimate& noise);

// Resolution of a peak to the one before it: 1.18 (X₂ − X₁) / (WidthHalf₁ + WidthHalf₂); unset
// without both widths.
std::optional<double> Resolution(double x1, std::optional<double> widthHalf1, double x2,
                                 std::optional<double> widthHalf2);

}  // namespace elx
