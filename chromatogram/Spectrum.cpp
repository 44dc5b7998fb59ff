/*
 * Runs and stores the evaluation of a chromatogram document attached through SetData. Each line's
 * points and their check are read lazily into FPoints, FChecks and FHavePoints. AutodetectPeaks
 * and RecalcPeaks clear these caches first, so the points are re-read. Autodetection clears the
 * peaks and baseline, evaluates the default line first and then the others, copies each result
 * onto records, and finishes with ratios and, when the method asks, amounts. The snapping and
 * recalculation methods move peak ends onto data points, and changes are wrapped in Locked so
 * observers hear once.
 */
#include "chromatogram/Spectrum.h"

#include <algorithm>
#include <cmath>

#include "chromatogram/Evaluation.h"
#include "chromatogram/MethodParams.h"
#include "chromatogram/PeakParams.h"
#include "chromatogram/PeakRecords.h"
#include "core/NumText.h"
#include "core/Services.h"

namespace elx {

using namespace chrom;

namespace {

// Runs `work` with the list's observers told once, afterwards, also when it fails.
template <class F>
void Locked(TVXObj& list, F&& work) {
  // The unlock runs on both paths, so the lock count stays balanced when work throws. Nested calls
  // release the inner list first.
  list.UpdateLock();
  try {
    work();
  } catch (...) {
    list.UpdateUnlock();
    throw;
  }
  list.UpdateUnlock();
}

// The baseline segments of a list as plain values.
std::vector<TBaselineSegment> SegmentsOf(const TVXObj& baseline) {
  std::vector<TBaselineSegment> out;
  for (int i = 0; i < baseline.Count(); ++i) {
    const TVXObj* s = baseline.Child(i);
    // Only segment records are taken, in list order.
    if (!IsSegment(s)) continue;
    out.push_back({Get(*s, TVXBRObj::DataName), F(*s, TVXBRObj::X1), F(*s, TVXBRObj::Y1), F(*s, TVXBRObj::X2),
                   F(*s, TVXBRObj::Y2), F(*s, TVXBRObj::X)});
  }
  return out;
}

}  // namespace

TSpectrum::~TSpectrum() {
  // The document is detached only while it still points at this spectrum. A document attached to
  // another spectrum keeps that one.
  if (FDoc && FDoc->Spectrum() == this) FDoc->AttachSpectrum(nullptr);
}

void TSpectrum::SetData(TAcqData* doc) {
  if (FDoc && FDoc->Spectrum() == this) FDoc->AttachSpectrum(nullptr);
  FDoc = doc;
  FQuantitation.SetData(doc);
  FPoints.clear();
  FHavePoints.clear();
  if (doc) {
    doc->AttachSpectrum(this);
    // Both lists are flagged rfNoDelete as soon as the document is attached.
    doc->Peaks().SetFlag(rfNoDelete, true);
    doc->Baseline().SetFlag(rfNoDelete, true);
  }
}

const std::vector<TChromPoint>& TSpectrum::Points(int line) {
  const size_t n = size_t(FDoc->LineCount());
  // A cleared cache or a changed line count resizes all three vectors together. This keeps FChecks
  // indexable wherever FPoints is.
  if (FPoints.size() != n) {
    FPoints.assign(n, {});
    FChecks.assign(n, {});
    FHavePoints.assign(n, false);
  }
  static const std::vector<TChromPoint> none;
  // An out-of-range line, including -1 from LineOf, gets a shared empty vector.
  if (line < 0 || size_t(line) >= n) return none;
  if (!FHavePoints[size_t(line)]) {
    FPoints[size_t(line)] = FDoc->LinePoints(line);
    FChecks[size_t(line)] = CheckPoints(FPoints[size_t(line)]);
    FHavePoints[size_t(line)] = true;
  }
  return FPoints[size_t(line)];
}

std::optional<std::string> TSpectrum::RefusedLine(int line) {
  // Points is called for its side effect of filling the line's check. A line outside the range
  // gives no refusal.
  Points(line);
  if (line < 0 || size_t(line) >= FChecks.size() || FChecks[size_t(line)].Clean()) return std::nullopt;
  return DataPointsText(FDoc->FileName(), FDoc->LineName(line), FChecks[size_t(line)]);
}

TEvalParams TSpectrum::Params() const { return ReadEvalParams(FDoc->Method()); }

bool TSpectrum::LineMatches(const std::string& wanted, const std::string& actual) const {
  return Params().LineMatches(wanted, actual);
}

int TSpectrum::LineOf(const std::string& dataName) const {
  const std::string name = dataName.empty() ? std::string(Get(FDoc->Method(), TVXMObj::DefDataName)) : dataName;
  for (int i = 0; i < FDoc->LineCount(); ++i)
    if (FDoc->LineName(i) == name) return i;
  return FDoc->LineCount() > 0 && name.empty() ? 0 : -1;
}

TIndexedPoint TSpectrum::PointAt(int line, double x) { return FindPoint(Points(line), x); }

// ---------------------------------------------------------------- autodetection

bool TSpectrum::AutodetectPeaks() {
  if (!FDoc) return false;
  if (Status) Status(std::string(Tr("Autodetecting peaks...")));
  // The caches are dropped so the evaluation sees the document's current points.
  FPoints.clear();
  TVXMObj& m = FDoc->Method();
  ApplyEvalDefaults(m);
  bool ran = false;
  std::optional<std::string> refused;  // the first line that could not be evaluated
  Locked(FDoc->Peaks(), [&] {
    Locked(FDoc->Baseline(), [&] {
      FDoc->Peaks().DeleteChildren(0, 0);
      FDoc->Baseline().DeleteChildren(0, 0);
      // With no lines, ran stays false. The usual line is not restored and no amounts are
      // computed.
      if (FDoc->LineCount() == 0) return;
      // The default line: the one the method names, else an unnamed one, "G", or the first.
      std::string def = Get(m, TVXMObj::DefDataName);
      bool found = false, anyEmpty = false, haveG = false;
      for (int i = 0; i < FDoc->LineCount(); ++i) {
        const std::string n = FDoc->LineName(i);
        found |= n == def;
        anyEmpty |= n.empty();
        haveG |= n == "G";
      }
      // The fallback is picked in order. Lines "A" and "G" with default "X" pick "G". Lines "A"
      // and "B" pick "A". The choice is written back to the method.
      if (!found) {
        def = anyEmpty ? std::string() : haveG ? std::string("G") : FDoc->LineName(0);
        Set(m, TVXMObj::DefDataName, def);
      }
      int defLine = 0;
      for (int i = 0; i < FDoc->LineCount(); ++i)
        if (FDoc->LineName(i) == def) {
          defLine = i;
          break;
        }
      // The method, method peaks and excluded ranges are read once for all lines.
      const TEvalParams params = ReadEvalParams(m);
      const TMethodPeaks methodPeaks = ReadMethodPeaks(FDoc->MethodPeaks());
      const std::vector<TExcludedRange> excluded = ReadExcludedRanges(FDoc->MethodBaseline());
      auto evaluate = [&](int line) {
        // SelectLine changes the document's current line. RestoreUsrLine puts the user's line back
        // after the loop.
        FDoc->SelectLine(line);
        // A line whose points no evaluation can take gets no peaks; the others go on.
        if (std::optional<std::string> why = RefusedLine(line)) {
          if (!refused) refused = std::move(why);
          return;
        }
        const TLineInput input{Points(line), FDoc->LineName(line), line == defLine};
        StoreEvaluation(EvaluateLine(input, params, methodPeaks.Specs, excluded), methodPeaks);
      };
      // The default line is evaluated first and is the only one flagged as the default.
      evaluate(defLine);
      for (int i = 0; i < FDoc->LineCount(); ++i)
        if (i != defLine) evaluate(i);
      // Ratios span the peaks of all lines, so they are computed only after every line is stored.
      CalcRatios();
      Set(FDoc->Sample(), TVXAObj::AutodetectLater, false);
      ran = true;
    });
  });
  if (!ran) return false;
  FDoc->RestoreUsrLine();
  // The peaks of the other lines stand; amounts over a document with a line missing would not.
  if (refused) throw EDataPoints(*refused);
  // The peaks stand; a quantitation error is reported after them.
  if (Get(m, TVXMObj::CalcAmounts)) Locked(FDoc->Peaks(), [&] { CalcAmounts(); });
  // A refused line throws before this point. Amounts are reached only when every line was
  // evaluated.
  return true;
}

void TSpectrum::StoreEvaluation(const TLineEvaluation& ev, const TMethodPeaks& methodPeaks) {
  TVXObj& baseline = FDoc->Baseline();
  // Segments and peaks are appended after whatever the list already holds.
  for (const TBaselineSegment& seg : ev.Segments) {
    TVXObj* s = baseline.Add(VXBRID);
    Set(*s, TVXBRObj::DataName, seg.DataName);
    Set(*s, TVXBRObj::X1, seg.X1);
    Set(*s, TVXBRObj::Y1, seg.Y1);
    Set(*s, TVXBRObj::X2, seg.X2);
    Set(*s, TVXBRObj::Y2, seg.Y2);
    Set(*s, TVXBRObj::X, seg.X);
  }
  TVXObj& peaks = FDoc->Peaks();
  for (const TFoundPeak& pk : ev.Peaks) {
    TVXObj* p = peaks.Add(VXPRID);
    Set(*p, TVXPRObj::DataName, pk.DataName);
    Set(*p, TVXPRObj::X1, pk.X1);
    Set(*p, TVXPRObj::Y1, pk.Y1);
    Set(*p, TVXPRObj::Index1, pk.Index1);
    Set(*p, TVXPRObj::BaseY1, pk.BaseY1);
    Set(*p, TVXPRObj::X2, pk.X2);
    Set(*p, TVXPRObj::Y2, pk.Y2);
    Set(*p, TVXPRObj::Index2, pk.Index2);
    Set(*p, TVXPRObj::BaseY2, pk.BaseY2);
    // A peak matched to a method peak takes its name, response, amount and other settings. The
    // method peak itself is left unchanged.
    if (pk.MethodPeak >= 0) AssignMethodPeak(*p, *methodPeaks.Records[size_t(pk.MethodPeak)], false);
    Set(*p, TVXPRObj::X, pk.X);
    // Height is set only when the evaluation produced one. Otherwise the record's value stays.
    if (pk.Height) Set(*p, TVXPRObj::Height, *pk.Height);
    Set(*p, TVXPRObj::AreaSize, pk.AreaSize);
    Set(*p, TVXPRObj::Width, pk.Width);
  }
}

TVXObj* TSpectrum::NearestMethodPeak(double x, const std::string& line, bool requireLine) const {
  // The method peaks are read anew on each call. Index -1 means no match and gives nullptr.
  const TMethodPeaks mp = ReadMethodPeaks(FDoc->MethodPeaks());
  const int i = elx::NearestMethodPeak(mp.Specs, Params(), x, line, requireLine);
  return i < 0 ? nullptr : mp.Records[size_t(i)];
}

void TSpectrum::AssignMethodPeaks() {
  TVXObj& peaks = FDoc->Peaks();
  for (int i = 0; i < peaks.Count(); ++i) {
    TVXObj* pk = peaks.Child(i);
    if (!IsPeak(pk)) continue;
    // With requireLine set, only method peaks for the peak's own line are candidates. Unmatched
    // peaks keep their values.
    if (TVXObj* m = NearestMethodPeak(F(*pk, TVXPRObj::X), Get(*pk, TVXPRObj::DataName), true))
      AssignMethodPeak(*pk, *m, false);
  }
}

void TSpectrum::AssignMethodPeak(TVXObj& peak, TVXObj& m, bool updateMethod) {
  Set(peak, TVXPRObj::PeakName, Get(m, TVXPRObj::PeakName));
  Set(peak, TVXPRObj::GroupName, Get(m, TVXPRObj::GroupName));
  Set(peak, TVXPRObj::Response, F(m, TVXPRObj::Response));
  Set(peak, TVXPRObj::InternalStandard, Get(m, TVXPRObj::InternalStandard));
  Set(peak, TVXPRObj::Window, F(m, TVXPRObj::Window));
  Set(peak, TVXPRObj::UsrPeakCoef, F(m, TVXPRObj::UsrPeakCoef));
  Set(peak, TVXPRObj::Amount, F(m, TVXPRObj::Amount));
  Set(peak, TVXPRObj::AmountUnit, Get(m, TVXPRObj::AmountUnit));
  // With updateMethod, the method peak learns this peak's position and ends.
  if (updateMethod) {
    Set(m, TVXPRObj::X, F(peak, TVXPRObj::X));
    Set(m, TVXPRObj::X1, F(peak, TVXPRObj::X1));
    Set(m, TVXPRObj::X2, F(peak, TVXPRObj::X2));
  }
}

// ---------------------------------------------------------------- parameters

void TSpectrum::SnapPeakEnds(TVXObj& peak) {
  const std::string name = Get(peak, TVXPRObj::DataName);
  const int line = LineOf(name);
  // A peak whose line is not found is left as it was.
  if (line < 0) return;
  FDoc->SelectLine(line);
  // Each end moves to the data point found for its time. The base takes the baseline there, or the
  // point's own Y where no baseline covers it.
  if (const TIndexedPoint a = PointAt(line, F(peak, TVXPRObj::X1)); a.Index >= 0) {
    Set(peak, TVXPRObj::X1, a.X);
    Set(peak, TVXPRObj::Y1, a.Y);
    Set(peak, TVXPRObj::Index1, a.Index);
    Set(peak, TVXPRObj::BaseY1, float(BaselineAt(name, a.X).value_or(a.Y)));
  }
  if (const TIndexedPoint b = PointAt(line, F(peak, TVXPRObj::X2)); b.Index >= 0) {
    Set(peak, TVXPRObj::X2, b.X);
    Set(peak, TVXPRObj::Y2, b.Y);
    Set(peak, TVXPRObj::Index2, b.Index);
    Set(peak, TVXPRObj::BaseY2, float(BaselineAt(name, b.X).value_or(b.Y)));
  }
}

void TSpectrum::SnapSegment(TVXObj& segment) {
  const std::string name = Get(segment, TVXBRObj::DataName);
  // A "*" segment is located on the default line.
  const int line = LineOf(name == "*" ? std::string() : name);
  if (line < 0) return;
  if (const TIndexedPoint a = PointAt(line, F(segment, TVXBRObj::X1)); a.Index >= 0) {
    Set(segment, TVXBRObj::X1, a.X);
    Set(segment, TVXBRObj::Y1, a.Y);
  }
  if (const TIndexedPoint b = PointAt(line, F(segment, TVXBRObj::X2)); b.Index >= 0) {
    Set(segment, TVXBRObj::X2, b.X);
    Set(segment, TVXBRObj::Y2, b.Y);
  }
  // The middle stays where the segment was made.
  const double x1 = F(segment, TVXBRObj::X1), x2 = F(segment, TVXBRObj::X2);
  const TEvalParams params = Params();
  TVXObj& peaks = FDoc->Peaks();
  for (int i = 0; i < peaks.Count(); ++i) {
    TVXObj* p = peaks.Child(i);
    if (!IsPeak(p) || !params.LineMatches(name, Get(*p, TVXPRObj::DataName))) continue;
    const double p1 = F(*p, TVXPRObj::X1), p2 = F(*p, TVXPRObj::X2);
    // A peak is re-snapped when either end lies inside the segment, both limits included. Its base
    // values then follow the moved segment.
    if ((p1 >= x1 && p1 <= x2) || (p2 >= x1 && p2 <= x2)) SnapPeakEnds(*p);
  }
}

std::optional<double> TSpectrum::BaselineAt(const std::string& dataName, double x) {
  // The whole baseline list is converted on every call.
  return elx::BaselineAt(SegmentsOf(FDoc->Baseline()), Params(), dataName, x);
}

void TSpectrum::RecalcPeak(TVXObj& peak) {
  const int line = LineOf(Get(peak, TVXPRObj::DataName));
  if (line < 0) return;
  FDoc->SelectLine(line);
  // The stored indexes and base values are used as they stand. Snap the ends first to have them
  // match the points.
  TPeakParams p = ComputePeakParams(Points(line), Get(peak, TVXPRObj::Index1), Get(peak, TVXPRObj::Index2),
                                    F(peak, TVXPRObj::X1), F(peak, TVXPRObj::X2), F(peak, TVXPRObj::BaseY1),
                                    F(peak, TVXPRObj::BaseY2));
  Set(peak, TVXPRObj::X, float(p.X));
  if (p.Height) Set(peak, TVXPRObj::Height, float(*p.Height));
  Set(peak, TVXPRObj::AreaSize, float(p.AreaSize));
  Set(peak, TVXPRObj::Width, float(p.Width));
}

void TSpectrum::RecalcPeaks() {
  if (!FDoc) return;
  // The caches are dropped so the recomputation sees the current points.
  FPoints.clear();
  TVXObj& peaks = FDoc->Peaks();
  std::optional<std::string> refused;  // the first line whose peaks could not be computed
  try {
    Locked(peaks, [&] {
      for (int i = 0; i < peaks.Count(); ++i) {
        TVXObj* p = peaks.Child(i);
        if (!IsPeak(p)) continue;
        // A peak on a line whose points no evaluation can take keeps its values.
        if (std::optional<std::string> why = RefusedLine(LineOf(Get(*p, TVXPRObj::DataName)))) {
          if (!refused) refused = std::move(why);
          continue;
        }
        RecalcPeak(*p);
      }
      CalcRatios();
      // When any line was refused, amounts are skipped, just as in AutodetectPeaks.
      if (!refused && Get(FDoc->Method(), TVXMObj::CalcAmounts)) CalcAmounts();
    });
  } catch (...) {
    // The user's line is restored on both paths, since RecalcPeak selects lines.
    FDoc->RestoreUsrLine();
    throw;
  }
  FDoc->RestoreUsrLine();
  // The refusal is raised only after the recomputed values and the user's line are in place.
  if (refused) throw EDataPoints(*refused);
}

void TSpectrum::CalcRatios() {
  TVXObj& peaks = FDoc->Peaks();
  double total = 0;
  for (int i = 0; i < peaks.Count(); ++i)
    if (IsPeak(peaks.Child(i)))
      total += double(F(*peaks.Child(i), TVXPRObj::AreaSize)) * OneIfZero(F(*peaks.Child(i), TVXPRObj::UsrPeakCoef));
  // A zero or non-finite total leaves the existing ratios untouched.
  if (total == 0 || !std::isfinite(total)) return;
  for (int i = 0; i < peaks.Count(); ++i)
    if (IsPeak(peaks.Child(i))) {
      TVXObj& p = *peaks.Child(i);
      // Areas 100 and 300 with coefficient 1 each give ratios 0.25 and 0.75.
      Set(p, TVXPRObj::Ratio, float(F(p, TVXPRObj::AreaSize) * OneIfZero(F(p, TVXPRObj::UsrPeakCoef)) / total));
    }
}

double TSpectrum::TheoreticalPlates(TVXObj& peak) {
  const int line = LineOf(Get(peak, TVXPRObj::DataName));
  // A peak whose line is not found gives 0 plates.
  if (line < 0) return 0;
  FDoc->SelectLine(line);
  return elx::TheoreticalPlates(Points(line), Get(peak, TVXPRObj::Index1), Get(peak, TVXPRObj::Index2),
                                F(peak, TVXPRObj::X1), F(peak, TVXPRObj::Y1), F(peak, TVXPRObj::X),
                                F(peak, TVXPRObj::Height));
}

}  // namespace elx
