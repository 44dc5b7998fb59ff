#pragma once
// Responses and amounts of the peaks of an analysis: from an external standard, a composed
// calibration file, an internal standard, or the other way round for a calibration standard.
#include <string>

#include "chromatogram/ChromErrors.h"
#include "core/VXObj.h"

namespace elx {

class TAcqData;

class TQuantitation {
 public:
  void SetData(TAcqData* doc) { FDoc = doc; }

  void CalcAmounts();
  void CalcResponses();
  void CalcSampleAmounts();
  bool LoadCalibration();
  void ResponsesFromCalibration();
  void FactorFromInternalStandard();
  void AmountsFromResponses();
  void AmountFromCurve(TVXObj& peak, TVXObj& calibPeak, double k);
  // The code of the last quantitation error (TSpectrumError), 0 when there was none.
  int LastError() const { return FLastError; }
  // False when the last quantitation could not compute the amounts (they are then 0).
  bool AmountsValid() const { return FAmountsValid; }

  // Calibration curves of composed peaks (shared with the calibration document).
  static double EvaluateCurve(TVXObj& calibPeak, double r);
  // Fits the composed peak's levels into Param1 .. Param4 (0 for the coefficients the curve does
  // not have); a failed fit leaves the parameters as they were.
  static int SetupFitter(TVXObj& calibPeak);
  // Fits the composed peak as SetupFitter does; why its curve could not be fitted, in the
  // operator's words ("cubic needs 4 levels, 3 given"), empty when it was.
  static std::string CurveFailure(TVXObj& calibPeak);

 private:
  double Scale() const;
  [[noreturn]] void Fail(TSpectrumError code, const std::string& detail);

  TAcqData* FDoc = nullptr;
  int FLastError = 0;
  bool FAmountsValid = true;
};

}  // namespace elx
