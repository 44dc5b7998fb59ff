#pragma once
// Evaluation of a chromatogram document: baseline segments and peaks, found automatically or
// edited by hand, with their parameters and amounts. TSpectrum is the face of three parts:
// the evaluation itself (here: it reads the method, runs the plain evaluation functions and
// copies their results onto the records), the manual editing (TSpectrumEditor) and the
// quantitation (TQuantitation).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chromatogram/AcqData.h"
#include "chromatogram/EvalParams.h"
#include "chromatogram/PointCheck.h"
#include "chromatogram/Quantitation.h"
#include "chromatogram/SpectrumEditor.h"

namespace elx {

struct TLineEvaluation;
struct TMethodPeaks;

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
  // Finds the baseline and the peaks of every line anew. A line whose points are faulty (not
  // finite, or time going back: chromatogram/PointCheck.h) gets none; the other lines are
  // evaluated and then EDataPoints names the file, the first such line and its first faulty
  // point (no amounts are computed then).
  bool AutodetectPeaks();
  // Recomputes the peaks' values; peaks on a line with faulty points keep theirs, and then
  // EDataPoints is raised as above.
  void RecalcPeaks();
  void RecalcPeak(TVXObj& peak);
  void CalcRatios();
  void AssignMethodPeaks();
  std::optional<double> BaselineAt(const std::string& dataName, double x);
  bool LineMatches(const std::string& wanted, const std::string& actual) const;
  void AssignMethodPeak(TVXObj& peak, TVXObj& methodPeak, bool updateMethod);
  double TheoreticalPlates(TVXObj& peak);
  void SnapPeakEnds(TVXObj& peak);
  void SnapSegment(TVXObj& segment);

  // ---- editing (points are data points with their index)
  TSpectrumEditor& Editor() { return FEditor; }
  TVXObj* DefinePeak(TIndexedPoint p1, TIndexedPoint p2) { return FEditor.DefinePeak(p1, p2); }
  bool MovePeak(TVXObj& peak, double x) { return FEditor.MovePeak(peak, x); }
  bool MovePeakEnd(TVXObj& peak, double x, bool rightEnd) { return FEditor.MovePeakEnd(peak, x, rightEnd); }
  TVXObj* DefineBaseline(TIndexedPoint p1, TIndexedPoint p2) { return FEditor.DefineBaseline(p1, p2); }
  bool MoveBaselineStart(TVXObj& segment, double x) { return FEditor.MoveBaselineStart(segment, x); }
  bool MoveBaselineEnd(TVXObj& segment, double x, bool rightEnd, bool withNeighbour) {
    return FEditor.MoveBaselineEnd(segment, x, rightEnd, withNeighbour);
  }
  TVXObj* SplitBaseline(TVXObj& segment, double x) { return FEditor.SplitBaseline(segment, x); }
  void MergeSelected() { FEditor.MergeSelected(); }
  void GroupSelected() { FEditor.GroupSelected(); }
  void UngroupSelected() { FEditor.UngroupSelected(); }
  void CopySelectedBaselineToMethod() { FEditor.CopySelectedBaselineToMethod(); }
  void CopySelectedPeaksToMethod() { FEditor.CopySelectedPeaksToMethod(); }

  // ---- quantitation
  TQuantitation& Quantitation() { return FQuantitation; }
  void CalcAmounts() { FQuantitation.CalcAmounts(); }
  void CalcResponses() { FQuantitation.CalcResponses(); }
  void CalcSampleAmounts() { FQuantitation.CalcSampleAmounts(); }
  bool LoadCalibration() { return FQuantitation.LoadCalibration(); }
  void ResponsesFromCalibration() { FQuantitation.ResponsesFromCalibration(); }
  void FactorFromInternalStandard() { FQuantitation.FactorFromInternalStandard(); }
  void AmountsFromResponses() { FQuantitation.AmountsFromResponses(); }
  void AmountFromCurve(TVXObj& peak, TVXObj& calibPeak, double k) { FQuantitation.AmountFromCurve(peak, calibPeak, k); }
  int LastError() const { return FQuantitation.LastError(); }
  // False when the last quantitation could not compute the amounts (they are then 0).
  bool AmountsValid() const { return FQuantitation.AmountsValid(); }

  // Calibration curves of composed peaks (shared with the calibration document).
  static double EvaluateCurve(TVXObj& calibPeak, double r) { return TQuantitation::EvaluateCurve(calibPeak, r); }
  // Fits the composed peak's levels into Param1 .. Param4 (0 for coefficients the curve lacks).
  static int SetupFitter(TVXObj& calibPeak) { return TQuantitation::SetupFitter(calibPeak); }

 private:
  friend class TSpectrumEditor;

  TEvalParams Params() const;
  const std::vector<TChromPoint>& Points(int line);
  // The refusal of a line whose points are faulty (DataPointsText); none for a good line.
  std::optional<std::string> RefusedLine(int line);
  void ForgetPoints() { FPoints.clear(); }
  int LineOf(const std::string& dataName) const;
  TVXObj* NearestMethodPeak(double x, const std::string& line, bool requireLine) const;
  // The data point of a line found for time x (see FindPoint); index -1 on an empty line.
  TIndexedPoint PointAt(int line, double x);
  // Copies one line's evaluation onto the document's records.
  void StoreEvaluation(const TLineEvaluation& ev, const TMethodPeaks& methodPeaks);

  TAcqData* FDoc = nullptr;
  std::vector<std::vector<TChromPoint>> FPoints;  // per line, with the data math; filled on use
  std::vector<TPointCheck> FChecks;                // the check of each line's points in FPoints
  std::vector<bool> FHavePoints;
  TSpectrumEditor FEditor{*this};
  TQuantitation FQuantitation;
};

}  // namespace elx
