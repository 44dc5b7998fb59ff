#pragma once
// Calibration curves: amount as a function of response, fitted to the levels of a peak.
#include <array>
#include <memory>
#include <vector>

#include "records/Enums.h"

namespace elx {

// Fit results.
enum : int {
  frOK = 0,
  frSingular = -1,        // the points do not determine the curve
  frIllConditioned = -2,  // the normal equations are too close to singular to trust
  frTooFewPoints = -3,
};

class TFitter {
 public:
  explicit TFitter(TCurveFitType type);
  virtual ~TFitter() = default;

  TCurveFitType Type() const { return FType; }
  // Number of coefficients: 0 point-to-point, 2 linear, 3 quadratic, 4 cubic.
  int CoefficientCount() const;
  void SetOriginUse(TOriginUse o) { FOrigin = o; }
  TOriginUse OriginUse() const { return FOrigin; }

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
  static TFitter& Of(TCurveFitType type);

 protected:
  void AddOrigin();
  int FitPolynomial(int degree);

  TCurveFitType FType;
  TOriginUse FOrigin = TOriginUse::ouIgnore;
  int FExpected = 0;
  int FOriginIndex = -1;
  std::vector<double> FX, FY, FW;
  std::array<double, 4> FB{};
  int FResult = frOK;
};

// Point-to-point: straight lines between neighbouring levels, extrapolated outside them.
class TPTPFitter : public TFitter {
 public:
  TPTPFitter() : TFitter(TCurveFitType::cfPointToPoint) {}
  int Fit() override;
  double Evaluate(double x) const override;
};

}  // namespace elx
