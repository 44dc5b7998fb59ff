#pragma once
// Calibration curves: amount as a function of response, fitted to the levels of a peak.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace elx {

// Kind of curve.
enum class TFitCurve : uint8_t { fcNone, fcPointToPoint, fcLinear, fcQuadratic, fcCubic };
// Use of the origin (0, 0): not at all, as one more point, or as a point the curve must pass
// through (weighted heavily).
enum class TFitOrigin : uint8_t { foIgnore, foComputeWith, foCurvePassThrough };

// Fit results.
enum : int {
  frOK = 0,
  frSingular = -1,        // the points do not determine the curve
  frIllConditioned = -2,  // the normal equations are too close to singular to trust
  frTooFewPoints = -3,
};

class TFitter {
 public:
  explicit TFitter(TFitCurve type);
  virtual ~TFitter() = default;

  TFitCurve Type() const { return FType; }
  // Number of coefficients: 0 point-to-point, 2 linear, 3 quadratic, 4 cubic.
  int CoefficientCount() const;
  void SetOriginUse(TFitOrigin o) { FOrigin = o; }
  TFitOrigin OriginUse() const { return FOrigin; }

  // Prepares for n points; the n-th Push fits.
  void Reset(int n);
  void Push(double x, double y);
  // Fits the pushed points; the result is also kept in Result(). A failed fit leaves the
  // coefficients as they were.
  virtual int Fit();
  virtual double Evaluate(double x) const;
  int Result() const { return FResult; }
  const std::array<double, 4>& B() const { return FB; }
  const std::vector<double>& X() const { return FX; }
  const std::vector<double>& Y() const { return FY; }
  const std::vector<double>& W() const { return FW; }

  // The shared fitter of a type.
  static TFitter& Of(TFitCurve type);

 protected:
  void AddOrigin();
  int FitPolynomial(int degree);

  TFitCurve FType;
  TFitOrigin FOrigin = TFitOrigin::foIgnore;
  int FExpected = 0;
  int FOriginIndex = -1;
  std::vector<double> FX, FY, FW;
  std::array<double, 4> FB{};
  int FResult = frOK;
};

// Point-to-point: straight lines between neighbouring levels, extrapolated outside them.
class TPTPFitter : public TFitter {
 public:
  TPTPFitter() : TFitter(TFitCurve::fcPointToPoint) {}
  int Fit() override;
  double Evaluate(double x) const override;
};

// The curve's name as the operator reads it: "none", "point to point", "linear", "quadratic",
// "cubic".
const char* FitCurveWord(TFitCurve type);
// The least number of points that determine a curve: 2 for point to point and linear, 3 for
// quadratic, 4 for cubic, 0 for none.
int PointsNeeded(TFitCurve type);
// Why a curve could not be fitted to `levels` levels, in the operator's words ("cubic needs 4
// levels, 3 given"); empty when it was. `points` is what the fitter held (the levels and the
// origin when it was added), `result` the fit result.
std::string FitFailureText(TFitCurve type, int result, int levels, int points);

// How well a curve meets its points: the coefficient of determination
// R² = 1 − Σ(y − ŷ)² / Σ(y − ȳ)², unweighted, over the points given.
struct TDeterminationInput {
  std::span<const double> Y;          // the values at the points
  std::span<const double> Predicted;  // the curve's values at the same points
};
struct TDetermination {
  bool Defined = false;  // false: fewer than two points, spans of different length, all Y equal, or not finite
  double R2 = 0;
};
TDetermination CoefficientOfDetermination(const TDeterminationInput& in);

}  // namespace elx
