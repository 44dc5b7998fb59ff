#pragma once
// Manual editing of an evaluation: the peaks and baseline segments the operator draws, moves,
// splits, merges and groups, and the copies of them into the method. Every operation keeps
// the ends on data points and recomputes what it touches; one that would invert a peak or a
// segment does nothing.
#include "chromatogram/ChromPoint.h"
#include "core/VXObj.h"

namespace elx {

class TAcqData;
class TSpectrum;

class TSpectrumEditor {
 public:
  explicit TSpectrumEditor(TSpectrum& spectrum) : FSpectrum(spectrum) {}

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

 private:
  TAcqData& Doc() const;
  void SnapPoint(int line, double x, float& px, float& py, int32_t& index);

  TSpectrum& FSpectrum;
  TIndexedPoint FPendingPeakStart, FPendingBaseStart;
  bool FPeakStartPending = false, FBaseStartPending = false;
};

}  // namespace elx
