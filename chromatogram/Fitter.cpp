/*
 * Fits calibration curves through pushed (x, y) levels. TFitter does weighted least squares for
 * lines and polynomials, and TPTPFitter joins neighbouring levels with straight lines. A caller
 * Resets with the expected level count and Pushes levels; the fit runs when the last expected
 * level arrives, and Evaluate is called afterwards. An origin point may be added, and weighted
 * heavily when the curve must pass through it. Of hands out one shared fitter per curve type, so
 * their state lasts between uses.
 */
#include "chromatogram/Fitter.h"

#include <Eigen/Dense>
#include <cmath>

namespace elx {

TFitter::TFitter(TFitCurve type) : FType(type) {}

const char* FitCurveWord(TFitCurve type) {
  switch (type) {
    case TFitCurve::fcPointToPoint: return "point to point";
    case TFitCurve::fcLinear: return "linear";
    case TFitCurve::fcQuadratic: return "quadratic";
    case TFitCurve::fcCubic: return "cubic";
    default: return "none";
  }
}

int PointsNeeded(TFitCurve type) {
  switch (type) {
    case TFitCurve::fcPointToPoint:
    case TFitCurve::fcLinear: return 2;
    case TFitCurve::fcQuadratic: return 3;
    case TFitCurve::fcCubic: return 4;
    default: return 0;
  }
}

std::string FitFailureText(TFitCurve type, int result, int levels, int points) {
  const std::string curve = FitCurveWord(type);
  const int needed = PointsNeeded(type);
  if (points < needed) {
    std::string given = std::to_string(levels) + " given";
    // The origin was counted as a point, e.g. "quadratic needs 3 levels, 2 given and the origin".
    if (points > levels) given += " and the origin";
    return curve + " needs " + std::to_string(needed) + " levels, " + given;
  }
  switch (result) {
    case frOK: return {};
    case frSingular: return "the levels do not determine a " + curve + " curve (too few different responses)";
    case frIllConditioned: return "the levels are too close together for a " + curve + " curve";
    case frTooFewPoints:
      return curve + " needs " + std::to_string(needed) + " levels, " + std::to_string(levels) + " given";
    default: return "the " + curve + " curve could not be fitted";
  }
}

int TFitter::CoefficientCount() const {
  switch (FType) {
    case TFitCurve::fcLinear: return 2;
    case TFitCurve::fcQuadratic: return 3;
    case TFitCurve::fcCubic: return 4;
    default: return 0;
  }
}

void TFitter::Reset(int n) {
  // A negative count becomes 0, and then Push never starts a fit by itself.
  FExpected = n < 0 ? 0 : n;
  FX.clear();
  FY.clear();
  FW.clear();
  // One extra slot leaves room for the origin insertion.
  FX.reserve(size_t(FExpected) + 1);
  FY.reserve(size_t(FExpected) + 1);
  FOriginIndex = -1;
  FResult = frOK;
}

void TFitter::Push(double x, double y) {
  FX.push_back(x);
  FY.push_back(y);
  if (int(FX.size()) == FExpected) Fit();
}

void TFitter::AddOrigin() {
  // The origin is added at most once per Reset; an existing level at x = 0 is taken as the origin
  // instead.
  if (FOrigin == TFitOrigin::foIgnore || FOriginIndex >= 0) return;
  for (size_t i = 0; i < FX.size(); ++i)
    if (FX[i] == 0) {
      FOriginIndex = int(i);
      return;
    }
  // The origin is inserted before the first positive x, e.g. X {-1, 2, 5} becomes {-1, 0, 2, 5}
  // with FOriginIndex 1; with no positive x it is appended.
  size_t at = FX.size();
  for (size_t i = 0; i < FX.size(); ++i)
    if (FX[i] > 0) {
      at = i;
      break;
    }
  FX.insert(FX.begin() + std::ptrdiff_t(at), 0.0);
  FY.insert(FY.begin() + std::ptrdiff_t(at), 0.0);
  FOriginIndex = int(at);
}

int TFitter::Fit() {
  AddOrigin();
  FW.assign(FX.size(), 1.0);
  // The weight of 100 pulls the curve toward the origin rather than forcing it through.
  if (FOrigin == TFitOrigin::foCurvePassThrough && FOriginIndex >= 0) FW[size_t(FOriginIndex)] = 100.0;
  switch (FType) {
    case TFitCurve::fcLinear: {
      double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
      for (size_t i = 0; i < FX.size(); ++i) {
        const double w = FW[i];
        sw += w;
        sx += w * FX[i];
        sy += w * FY[i];
        sxx += w * FX[i] * FX[i];
        sxy += w * FX[i] * FY[i];
      }
      // The determinant of the weighted normal equations is 0 when all x are equal; the negated
      // comparison also catches NaN.
      const double d = sw * sxx - sx * sx;
      if (!(d > 0) || !std::isfinite(d)) return FResult = frSingular;
      // Cramer's rule: for (1, 2) and (2, 4) with weights 1, sw=2, sx=3, sy=6, sxx=5, sxy=10, d=1,
      // so b0=0 and b1=2, giving y = 2x.
      const double b0 = (sxx * sy - sx * sxy) / d, b1 = (-sx * sy + sw * sxy) / d;
      if (!std::isfinite(b0) || !std::isfinite(b1)) return FResult = frIllConditioned;
      FB = {b0, b1, 0, 0};
      return FResult = frOK;
    }
    case TFitCurve::fcQuadratic: return FResult = FitPolynomial(2);
    case TFitCurve::fcCubic: return FResult = FitPolynomial(3);
    default: return FResult = frOK;
  }
}

// Weighted least squares by a rank-revealing QR of the (scaled) Vandermonde matrix: the same
// coefficients as the normal equations, without squaring the condition number.
int TFitter::FitPolynomial(int degree) {
  const int n = int(FX.size()), m = degree + 1;
  // A polynomial of degree d needs at least d + 1 points.
  if (n < m) return frTooFewPoints;
  // Scale x into [-1, 1] so that the columns are of comparable size.
  double scale = 0;
  for (double x : FX) scale = std::max(scale, std::fabs(x));
  // Only x values that are all 0 (or not finite) give no usable scale.
  if (!(scale > 0) || !std::isfinite(scale)) return frSingular;
  Eigen::MatrixXd a(n, m);
  Eigen::VectorXd b(n);
  for (int i = 0; i < n; ++i) {
    // Rows are scaled by the square root of the weight, so each squared residual counts w times.
    const double sw = std::sqrt(FW[size_t(i)]);
    double t = FX[size_t(i)] / scale, p = 1;
    for (int j = 0; j < m; ++j) {
      a(i, j) = sw * p;
      p *= t;
    }
    b(i) = sw * FY[size_t(i)];
  }
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(a);
  qr.setThreshold(1e-12);
  if (qr.rank() < m) return frSingular;
  const Eigen::MatrixXd r = qr.matrixR().topLeftCorner(m, m).triangularView<Eigen::Upper>();
  const double rmax = std::fabs(r(0, 0)), rmin = std::fabs(r(m - 1, m - 1));
  // With column pivoting, the diagonal of R falls in size, so a last-to-first ratio under 1e-13
  // marks a nearly dependent system.
  if (!(rmin > rmax * 1e-13)) return frIllConditioned;
  Eigen::VectorXd c = qr.solve(b);
  std::array<double, 4> out{};
  double p = 1;
  for (int j = 0; j < m; ++j) {
    // Coefficients found for t = x/scale are turned back into coefficients of x: with scale 10, c1
    // = 5 gives 0.5.
    out[size_t(j)] = c(j) / p;
    p *= scale;
    if (!std::isfinite(out[size_t(j)])) return frIllConditioned;
  }
  FB = out;
  return frOK;
}

double TFitter::Evaluate(double x) const {
  switch (FType) {
    case TFitCurve::fcLinear: return FB[0] + FB[1] * x;
    case TFitCurve::fcQuadratic: return FB[0] + x * (FB[1] + x * FB[2]);
    case TFitCurve::fcCubic: return FB[0] + x * (FB[1] + x * (FB[2] + x * FB[3]));
    default: return 0;
  }
}

int TPTPFitter::Fit() {
  AddOrigin();
  FW.assign(FX.size(), 1.0);
  return FResult = frOK;
}

double TPTPFitter::Evaluate(double x) const {
  const size_t n = FX.size();
  // Fewer than two levels give 0.
  if (n < 2) return 0;
  size_t i = 0;
  while (i < n && !(x <= FX[i])) ++i;
  size_t a, b;
  if (i == n) {
    a = n - 2;
    b = n - 1;
  } else if (i == 0) {
    a = 0;
    b = 1;
  } else {
    a = i - 1;
    b = i;
  }
  // Two levels at the same x give 0 rather than dividing by zero.
  if (FX[b] == FX[a]) return 0;
  return FY[a] + (FY[b] - FY[a]) * (x - FX[a]) / (FX[b] - FX[a]);
}

TFitter& TFitter::Of(TFitCurve type) {
  // Function-local statics: every caller of one curve type shares the same fitter.
  static TFitter none(TFitCurve::fcNone), linear(TFitCurve::fcLinear),
      quadratic(TFitCurve::fcQuadratic), cubic(TFitCurve::fcCubic);
  static TPTPFitter ptp;
  switch (type) {
    case TFitCurve::fcPointToPoint: return ptp;
    case TFitCurve::fcLinear: return linear;
    case TFitCurve::fcQuadratic: return quadratic;
    case TFitCurve::fcCubic: return cubic;
    default: return none;
  }
}

TDetermination CoefficientOfDetermination(const TDeterminationInput& in) {
  const size_t n = in.Y.size();
  if (n < 2 || in.Predicted.size() != n) return {};
  double mean = 0;
  for (double y : in.Y) mean += y;
  mean /= double(n);
  double residual = 0, total = 0;
  for (size_t i = 0; i < n; ++i) {
    residual += (in.Y[i] - in.Predicted[i]) * (in.Y[i] - in.Predicted[i]);
    total += (in.Y[i] - mean) * (in.Y[i] - mean);
  }
  // When all observed values are equal, the total sum of squares is 0 and no result is given.
  if (!(total > 0) || !std::isfinite(total) || !std::isfinite(residual)) return {};
  // For Y {1, 3} predicted as {1, 2}: the mean is 2, the residual is 1 and the total is 2, so the
  // result is 0.5.
  return {true, 1.0 - residual / total};
}

}  // namespace elx
