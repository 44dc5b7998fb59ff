#pragma once
// Evaluation of a chromatogram document: baseline segments and peaks, found automatically or
// edited by hand, with their parameters and amounts.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chromatogram/AcqData.h"
#include "chromatogram/FitterRecords.h"

namespace elx {

class TSpectrum {
 public:
  TSpectrum() = default;
  explicit TSpectrum(TAcqData* doc) { SetData(doc); }
  ~TSpectrum();
  TSpectrum(const TSpectrum&) = delete;
  TSpectrum& operator=(const TSpectrum&) = delete;

  void SetData(TAcqData* doc);
  TAcqData* Data() const { return FDoc; }
  // Status text while long work runs ("Autodetecting peaks...").
  std::function<void(const std::string&)> Status;

  // ---- evaluation
  bool AutodetectPeaks();
  void RecalcPeaks();
  void RecalcPeak(TVXObj& peak);
  void CalcRatios();
  void AssignMethodPeaks();
  std::optional<double> BaselineAt(const std::string& dataName, double x);
  bool LineMatches(const std::string& wanted, const std::string& actual) const;

  // ---- editing (points are data points with their index)
  TVXObj* DefinePeak(TIndexedPoint p1, TIndexedPoint p2);
  bool MovePeak(TVXObj& peak, double x);
  bool MovePeakEnd(TVXObj& peak, double x, bool rightEnd);
  TVXObj* DefineBaseline(TIndexedPoint p1, TIndexedPoint p2);
  bool MoveBaselineStart(TVXObj& segment, double x);
  bool MoveBaselineEnd(TVXObj& segment, double x, bool rightEnd, bool withNeighbour);
  TVXObj* SplitBaseline(TVXObj& segment, double x);
  void MergeSelected();
  void GroupSelected();
  void UngroupSelected();
  void CopySelectedBaselineToMethod();
  void CopySelectedPeaksToMethod();
  void AssignMethodPeak(TVXObj& peak, TVXObj& methodPeak, bool updateMethod);
  double TheoreticalPlates(TVXObj& peak);
  void SnapPeakEnds(TVXObj& peak);
  void SnapSegment(TVXObj& segment);

  // ---- quantitation
  void CalcAmounts();
  void CalcResponses();
  void CalcSampleAmounts();
  bool LoadCalibration();
  void ResponsesFromCalibration();
  void FactorFromInternalStandard();
  void AmountsFromResponses();
  void AmountFromCurve(TVXObj& peak, TVXObj& calibPeak, double k);
  int LastError() const { return FLastError; }
  // False when the last quantitation could not compute the amounts (they are then 0).
  bool AmountsValid() const { return FAmountsValid; }

  // Calibration curves of composed peaks (shared with the calibration document).
  static double EvaluateCurve(TVXObj& calibPeak, double r);
  // Fits the composed peak's levels; the parameters are only replaced by a successful fit.
  static int SetupFitter(TVXObj& calibPeak);

 private:
  const std::vector<TChromPoint>& Points(int line);
  int LineOf(const std::string& dataName) const;
  std::string DefDataName() const;
  TVXObj* NearestMethodPeak(double x, const std::string& line, bool requireLine) const;
  void SnapPoint(int line, double x, float& px, float& py, int32_t& index);
  void EvaluateLine(int line, bool defaultLine);
  double Scale() const;
  void Fail(int code, const std::string& detail);

  TAcqData* FDoc = nullptr;
  std::vector<std::vector<TChromPoint>> FPoints;  // per line, with the data math; filled on use
  std::vector<bool> FHavePoints;
  TIndexedPoint FPendingPeakStart, FPendingBaseStart;
  bool FPeakStartPending = false, FBaseStartPending = false;
  int FLastError = 0;
  bool FAmountsValid = true;
};

}  // namespace elx
