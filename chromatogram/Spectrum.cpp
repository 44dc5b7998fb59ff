#include "chromatogram/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "chromatogram/Baseline.h"
#include "chromatogram/PeakParams.h"
#include "chromatogram/PeakRecords.h"
#include "chromatogram/PeakSearch.h"
#include "core/NumText.h"
#include "core/Services.h"

namespace elx {

namespace {

using namespace chrom;

// Moves the last record of `list` to just behind `after` (a sorted list appends every new
// record, whatever its place in time).
void PlaceLastBehind(TVXObj& list, const TVXObj& after) {
  const int at = list.IndexOf(&after);
  const int last = list.Count() - 1;
  if (at < 0 || at + 1 >= last) return;
  list.UpdateLock();
  try {
    for (int i = at + 1; i < last; ++i) list.Insert(list.Extract(at + 1));
  } catch (...) {
    list.UpdateUnlock();
    throw;
  }
  list.UpdateUnlock();
}

}  // namespace

TSpectrum::~TSpectrum() {
  if (FDoc && FDoc->Spectrum() == this) FDoc->AttachSpectrum(nullptr);
}

void TSpectrum::SetData(TAcqData* doc) {
  if (FDoc && FDoc->Spectrum() == this) FDoc->AttachSpectrum(nullptr);
  FDoc = doc;
  FPoints.clear();
  FHavePoints.clear();
  if (doc) {
    doc->AttachSpectrum(this);
    doc->Peaks().SetFlag(rfNoDelete, true);
    doc->Baseline().SetFlag(rfNoDelete, true);
  }
}

const std::vector<TChromPoint>& TSpectrum::Points(int line) {
  const size_t n = size_t(FDoc->LineCount());
  if (FPoints.size() != n) {
    FPoints.assign(n, {});
    FHavePoints.assign(n, false);
  }
  static const std::vector<TChromPoint> none;
  if (line < 0 || size_t(line) >= n) return none;
  if (!FHavePoints[size_t(line)]) {
    FPoints[size_t(line)] = FDoc->LinePoints(line);
    FHavePoints[size_t(line)] = true;
  }
  return FPoints[size_t(line)];
}

std::string TSpectrum::DefDataName() const { return Get(FDoc->Method(), TVXMObj::DefDataName); }

bool TSpectrum::LineMatches(const std::string& wanted, const std::string& actual) const {
  const std::string def = DefDataName();
  const std::string& w = wanted.empty() ? def : wanted;
  const std::string& a = actual.empty() ? def : actual;
  return w == "*" || w == a;
}

int TSpectrum::LineOf(const std::string& dataName) const {
  const std::string name = dataName.empty() ? DefDataName() : dataName;
  for (int i = 0; i < FDoc->LineCount(); ++i)
    if (FDoc->LineName(i) == name) return i;
  return FDoc->LineCount() > 0 && name.empty() ? 0 : -1;
}

void TSpectrum::SnapPoint(int line, double x, float& px, float& py, int32_t& index) {
  const auto& pts = Points(line);
  if (pts.empty()) {
    index = -1;
    return;
  }
  size_t i = LowerBoundX(pts, x);
  if (i >= pts.size()) i = pts.size() - 1;
  px = pts[i].X;
  py = pts[i].Y;
  index = int32_t(i);
}

// ---------------------------------------------------------------- autodetection

bool TSpectrum::AutodetectPeaks() {
  if (!FDoc) return false;
  if (Status) Status(std::string(Tr("Autodetecting peaks...")));
  FPoints.clear();
  TVXMObj& m = FDoc->Method();
  if (F(m, TVXMObj::MinPeakWidth) == 0) Set(m, TVXMObj::MinPeakWidth, 12.0f);
  if (F(m, TVXMObj::MinPeakHeight) == 0) Set(m, TVXMObj::MinPeakHeight, 0.01f);
  FDoc->Peaks().UpdateLock();
  FDoc->Baseline().UpdateLock();
  try {
    FDoc->Peaks().DeleteChildren(0, 0);
    FDoc->Baseline().DeleteChildren(0, 0);
    if (FDoc->LineCount() == 0) {
      FDoc->Peaks().UpdateUnlock();
      FDoc->Baseline().UpdateUnlock();
      return false;
    }
    // The default line: the one the method names, else an unnamed one, "G", or the first.
    std::string def = DefDataName();
    bool found = false, anyEmpty = false, haveG = false;
    for (int i = 0; i < FDoc->LineCount(); ++i) {
      std::string n = FDoc->LineName(i);
      found |= n == def;
      anyEmpty |= n.empty();
      haveG |= n == "G";
    }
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
    EvaluateLine(defLine, true);
    for (int i = 0; i < FDoc->LineCount(); ++i)
      if (i != defLine) EvaluateLine(i, false);
    CalcRatios();
  } catch (...) {
    FDoc->Peaks().UpdateUnlock();
    FDoc->Baseline().UpdateUnlock();
    throw;
  }
  Set(FDoc->Sample(), TVXAObj::AutodetectLater, false);
  FDoc->Baseline().UpdateUnlock();
  FDoc->Peaks().UpdateUnlock();
  FDoc->RestoreUsrLine();
  // The peaks stand; a quantitation error is reported after them.
  if (Get(m, TVXMObj::CalcAmounts)) {
    FDoc->Peaks().UpdateLock();
    try {
      CalcAmounts();
    } catch (...) {
      FDoc->Peaks().UpdateUnlock();
      throw;
    }
    FDoc->Peaks().UpdateUnlock();
  }
  return true;
}

void TSpectrum::EvaluateLine(int line, bool defaultLine) {
  FDoc->SelectLine(line);
  TVXMObj& m = FDoc->Method();
  const std::string lineName = FDoc->LineName(line);
  const double bmi = F(m, TVXMObj::BaseMinInterval);
  const double minWidth = F(m, TVXMObj::MinPeakWidth);
  const bool noUnknown = Get(m, TVXMObj::NoUnknownPeaks);
  const auto& pts = Points(line);
  TVXObj& baseline = FDoc->Baseline();
  TVXObj& peaks = FDoc->Peaks();
  TVXObj& methodPeaks = FDoc->MethodPeaks();

  // Method peaks as plain values, read once.
  struct TMethodPeak {
    double X, Window;
    std::string DataName;
    TVXObj* Rec;
  };
  std::vector<TMethodPeak> mp;
  for (int i = 0; i < methodPeaks.Count(); ++i)
    if (IsPeak(methodPeaks.Child(i))) {
      TVXObj* r = methodPeaks.Child(i);
      mp.push_back({F(*r, TVXPRObj::X), F(*r, TVXPRObj::Window), Get(*r, TVXPRObj::DataName), r});
    }

  // Baseline classification and the segments around the peak regions.
  const int firstNewSegment = baseline.Count();
  const auto flags = ClassifyBaseline(pts, bmi, F(m, TVXMObj::BaseMaxDiff));
  TVXObj* previous = nullptr;
  for (const TPeakRegion& r : PeakRegions(pts, flags, bmi)) {
    if (previous && F(*previous, TVXBRObj::X2) - F(*previous, TVXBRObj::X1) < bmi)
      baseline.DeleteChild(baseline.IndexOf(previous));
    previous = nullptr;
    bool keep;
    auto inside = [&](const TMethodPeak& p) { return p.X >= r.X1 && p.X <= r.X2; };
    if (std::any_of(mp.begin(), mp.end(), [&](const TMethodPeak& p) { return inside(p) && LineMatches(p.DataName, lineName); }))
      keep = true;
    else if (!defaultLine)
      keep = false;
    else if (std::any_of(mp.begin(), mp.end(), inside))
      keep = false;
    else
      keep = !noUnknown;
    if (!keep) continue;
    TVXObj* s = baseline.Add(VXBRID);
    Set(*s, TVXBRObj::DataName, lineName);
    Set(*s, TVXBRObj::X1, float(r.X1));
    Set(*s, TVXBRObj::Y1, float(r.Y1));
    Set(*s, TVXBRObj::X2, float(r.X2));
    Set(*s, TVXBRObj::Y2, float(r.Y2));
    Set(*s, TVXBRObj::X, float((r.X1 + r.X2) / 2));
    previous = s;
  }

  // Ranges the method leaves out.
  TVXObj& excluded = FDoc->MethodBaseline();
  for (int si = firstNewSegment; si < baseline.Count(); ++si) {
    TVXObj* s = baseline.Child(si);
    if (!IsSegment(s)) continue;
    for (int mi = 0; mi < excluded.Count(); ++mi) {
      TVXObj* e = excluded.Child(mi);
      if (!IsSegment(e)) continue;
      const float mx1 = F(*e, TVXBRObj::X1), mx2 = F(*e, TVXBRObj::X2);
      const float sx1 = F(*s, TVXBRObj::X1), sx2 = F(*s, TVXBRObj::X2);
      if (mx1 >= sx2 || mx2 <= sx1) continue;
      if (mx1 > sx1 && mx2 >= sx2) {
        Set(*s, TVXBRObj::X2, mx1);
        SnapSegment(*s);
      } else if (mx1 > sx1 && mx2 < sx2) {
        // The range lies inside: the segment is split around it. The second piece stays on
        // the segment's own line.
        TVXObj* piece = baseline.Add(VXBRID);
        Set(*piece, TVXBRObj::DataName, Get(*s, TVXBRObj::DataName));
        Set(*piece, TVXBRObj::X1, mx2);
        Set(*piece, TVXBRObj::X2, sx2);
        Set(*piece, TVXBRObj::Y2, F(*s, TVXBRObj::Y2));
        Set(*s, TVXBRObj::X2, mx1);
        SnapSegment(*s);
        SnapSegment(*piece);
      } else if (mx1 <= sx1 && mx2 < sx2) {
        Set(*s, TVXBRObj::X1, mx2);
        SnapSegment(*s);
      } else if (!s->HasFlags(rfNoDelete) && s->CanDelete()) {
        baseline.DeleteChild(si);
        --si;
        break;
      }
    }
  }

  // Peak search in every segment of this line.
  const bool onlyKnown = defaultLine ? noUnknown : true;
  TPeakSearchParams params{minWidth, F(m, TVXMObj::MinPeakHeight)};
  // Known peaks only: a method peak of this line within half its window. Method peaks of other
  // lines at the same time (two detectors seeing one compound) do not stand in the way.
  auto accept = [&](double apex) {
    if (!onlyKnown) return true;
    for (const TMethodPeak& p : mp) {
      const double half = (p.Window == 0 ? minWidth : p.Window) / 2;
      if (std::fabs(p.X - apex) <= half && LineMatches(p.DataName, lineName)) return true;
    }
    return false;
  };
  const int firstNewPeak = peaks.Count();
  for (int si = 0; si < baseline.Count(); ++si) {
    TVXObj* s = baseline.Child(si);
    if (!IsSegment(s) || !LineMatches(Get(*s, TVXBRObj::DataName), lineName)) continue;
    for (const TPeakCandidate& c :
         SearchSegment(pts, F(*s, TVXBRObj::X1), F(*s, TVXBRObj::Y1), F(*s, TVXBRObj::X2), F(*s, TVXBRObj::Y2), params, accept)) {
      TVXObj* p = peaks.Add(VXPRID);
      Set(*p, TVXPRObj::X, float(c.Apex));
      Set(*p, TVXPRObj::DataName, lineName);
      Set(*p, TVXPRObj::X1, float(c.X1));
      Set(*p, TVXPRObj::X2, float(c.X2));
    }
  }
  // Ends, names and parameters of the new peaks.
  for (int i = firstNewPeak; i < peaks.Count(); ++i)
    if (IsPeak(peaks.Child(i))) SnapPeakEnds(*peaks.Child(i));
  for (int i = firstNewPeak; i < peaks.Count(); ++i)
    if (IsPeak(peaks.Child(i))) {
      TVXObj* pk = peaks.Child(i);
      if (TVXObj* mpk = NearestMethodPeak(F(*pk, TVXPRObj::X), Get(*pk, TVXPRObj::DataName), true))
        AssignMethodPeak(*pk, *mpk, false);
    }
  for (int i = firstNewPeak; i < peaks.Count(); ++i)
    if (IsPeak(peaks.Child(i))) RecalcPeak(*peaks.Child(i));
}

TVXObj* TSpectrum::NearestMethodPeak(double x, const std::string& line, bool requireLine) const {
  TVXObj& methodPeaks = FDoc->MethodPeaks();
  const double minWidth = F(FDoc->Method(), TVXMObj::MinPeakWidth);
  TVXObj* best = nullptr;
  double bestD = 0;
  for (int i = 0; i < methodPeaks.Count(); ++i) {
    TVXObj* r = methodPeaks.Child(i);
    if (!IsPeak(r)) continue;
    if (requireLine && !LineMatches(Get(*r, TVXPRObj::DataName), line)) continue;
    const double w = F(*r, TVXPRObj::Window);
    const double d = std::fabs(F(*r, TVXPRObj::X) - x);
    if (d <= (w == 0 ? minWidth : w) / 2 && (!best || d < bestD)) {
      best = r;
      bestD = d;
    }
  }
  return best;
}

void TSpectrum::AssignMethodPeaks() {
  TVXObj& peaks = FDoc->Peaks();
  for (int i = 0; i < peaks.Count(); ++i) {
    TVXObj* pk = peaks.Child(i);
    if (!IsPeak(pk)) continue;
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
  if (line < 0) return;
  FDoc->SelectLine(line);
  float x = 0, y = 0;
  int32_t index = -1;
  SnapPoint(line, F(peak, TVXPRObj::X1), x, y, index);
  if (index >= 0) {
    Set(peak, TVXPRObj::X1, x);
    Set(peak, TVXPRObj::Y1, y);
    Set(peak, TVXPRObj::Index1, index);
    Set(peak, TVXPRObj::BaseY1, float(BaselineAt(name, x).value_or(y)));
  }
  SnapPoint(line, F(peak, TVXPRObj::X2), x, y, index);
  if (index >= 0) {
    Set(peak, TVXPRObj::X2, x);
    Set(peak, TVXPRObj::Y2, y);
    Set(peak, TVXPRObj::Index2, index);
    Set(peak, TVXPRObj::BaseY2, float(BaselineAt(name, x).value_or(y)));
  }
}

void TSpectrum::SnapSegment(TVXObj& segment) {
  const std::string name = Get(segment, TVXBRObj::DataName);
  const int line = LineOf(name == "*" ? std::string() : name);
  if (line < 0) return;
  float x = 0, y = 0;
  int32_t index = -1;
  SnapPoint(line, F(segment, TVXBRObj::X1), x, y, index);
  if (index >= 0) {
    Set(segment, TVXBRObj::X1, x);
    Set(segment, TVXBRObj::Y1, y);
  }
  SnapPoint(line, F(segment, TVXBRObj::X2), x, y, index);
  if (index >= 0) {
    Set(segment, TVXBRObj::X2, x);
    Set(segment, TVXBRObj::Y2, y);
  }
  Set(segment, TVXBRObj::X, (F(segment, TVXBRObj::X1) + F(segment, TVXBRObj::X2)) / 2);
  const double x1 = F(segment, TVXBRObj::X1), x2 = F(segment, TVXBRObj::X2);
  TVXObj& peaks = FDoc->Peaks();
  for (int i = 0; i < peaks.Count(); ++i) {
    TVXObj* p = peaks.Child(i);
    if (!IsPeak(p) || !LineMatches(name, Get(*p, TVXPRObj::DataName))) continue;
    const double p1 = F(*p, TVXPRObj::X1), p2 = F(*p, TVXPRObj::X2);
    if ((p1 >= x1 && p1 <= x2) || (p2 >= x1 && p2 <= x2)) SnapPeakEnds(*p);
  }
}

std::optional<double> TSpectrum::BaselineAt(const std::string& dataName, double x) {
  std::optional<double> best;
  TVXObj& baseline = FDoc->Baseline();
  for (int i = 0; i < baseline.Count(); ++i) {
    TVXObj* s = baseline.Child(i);
    if (!IsSegment(s) || !LineMatches(dataName, Get(*s, TVXBRObj::DataName))) continue;
    const double x1 = F(*s, TVXBRObj::X1), x2 = F(*s, TVXBRObj::X2);
    if (x < x1 || x > x2) continue;
    const double y1 = F(*s, TVXBRObj::Y1), y2 = F(*s, TVXBRObj::Y2);
    const double v = x1 == x2 ? 0.0 : y1 + (x - x1) * (y2 - y1) / (x2 - x1);
    if (!best || v > *best) best = v;
  }
  return best;
}

void TSpectrum::RecalcPeak(TVXObj& peak) {
  const int line = LineOf(Get(peak, TVXPRObj::DataName));
  if (line < 0) return;
  FDoc->SelectLine(line);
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
  FPoints.clear();
  TVXObj& peaks = FDoc->Peaks();
  peaks.UpdateLock();
  try {
    for (int i = 0; i < peaks.Count(); ++i)
      if (IsPeak(peaks.Child(i))) RecalcPeak(*peaks.Child(i));
    CalcRatios();
    if (Get(FDoc->Method(), TVXMObj::CalcAmounts)) CalcAmounts();
  } catch (...) {
    peaks.UpdateUnlock();
    FDoc->RestoreUsrLine();
    throw;
  }
  peaks.UpdateUnlock();
  FDoc->RestoreUsrLine();
}

void TSpectrum::CalcRatios() {
  TVXObj& peaks = FDoc->Peaks();
  double total = 0;
  for (int i = 0; i < peaks.Count(); ++i)
    if (IsPeak(peaks.Child(i)))
      total += double(F(*peaks.Child(i), TVXPRObj::AreaSize)) * OneIfZero(F(*peaks.Child(i), TVXPRObj::UsrPeakCoef));
  if (total == 0 || !std::isfinite(total)) return;
  for (int i = 0; i < peaks.Count(); ++i)
    if (IsPeak(peaks.Child(i))) {
      TVXObj& p = *peaks.Child(i);
      Set(p, TVXPRObj::Ratio, float(F(p, TVXPRObj::AreaSize) * OneIfZero(F(p, TVXPRObj::UsrPeakCoef)) / total));
    }
}

double TSpectrum::TheoreticalPlates(TVXObj& peak) {
  const int line = LineOf(Get(peak, TVXPRObj::DataName));
  if (line < 0) return 0;
  FDoc->SelectLine(line);
  return elx::TheoreticalPlates(Points(line), Get(peak, TVXPRObj::Index1), Get(peak, TVXPRObj::Index2),
                                F(peak, TVXPRObj::X1), F(peak, TVXPRObj::Y1), F(peak, TVXPRObj::X),
                                F(peak, TVXPRObj::Height));
}

// ---------------------------------------------------------------- manual editing

TVXObj* TSpectrum::DefinePeak(TIndexedPoint p1, TIndexedPoint p2) {
  if (p2.Index < p1.Index) std::swap(p1, p2);
  FPeakStartPending = false;
  if (p1.Index == p2.Index || p1.X >= p2.X) return nullptr;
  FPoints.clear();
  TVXObj* p = FDoc->Peaks().Add(VXPRID);
  const int line = FDoc->CurrentLine();
  Set(*p, TVXPRObj::DataName, line >= 0 ? FDoc->LineName(line) : std::string());
  Set(*p, TVXPRObj::X1, p1.X);
  Set(*p, TVXPRObj::Y1, p1.Y);
  Set(*p, TVXPRObj::Index1, p1.Index);
  Set(*p, TVXPRObj::X2, p2.X);
  Set(*p, TVXPRObj::Y2, p2.Y);
  Set(*p, TVXPRObj::Index2, p2.Index);
  Set(*p, TVXPRObj::X, (p1.X + p2.X) / 2);
  SnapPeakEnds(*p);
  if (TVXObj* m = NearestMethodPeak(F(*p, TVXPRObj::X), Get(*p, TVXPRObj::DataName), true)) AssignMethodPeak(*p, *m, false);
  return p;
}

bool TSpectrum::MovePeak(TVXObj& peak, double x) {
  FPoints.clear();
  const int line = LineOf(Get(peak, TVXPRObj::DataName));
  if (line < 0 || Points(line).empty()) return false;
  const double d = x - F(peak, TVXPRObj::X1);
  float x1, y1, x2, y2;
  int32_t i1, i2;
  SnapPoint(line, F(peak, TVXPRObj::X1) + d, x1, y1, i1);
  SnapPoint(line, F(peak, TVXPRObj::X2) + d, x2, y2, i2);
  if (i1 >= i2) return false;
  Set(peak, TVXPRObj::X1, x1);
  Set(peak, TVXPRObj::Y1, y1);
  Set(peak, TVXPRObj::Index1, i1);
  Set(peak, TVXPRObj::X2, x2);
  Set(peak, TVXPRObj::Y2, y2);
  Set(peak, TVXPRObj::Index2, i2);
  SnapPeakEnds(peak);
  return true;
}

bool TSpectrum::MovePeakEnd(TVXObj& peak, double x, bool rightEnd) {
  FPoints.clear();
  const int line = LineOf(Get(peak, TVXPRObj::DataName));
  if (line < 0 || Points(line).empty()) return false;
  float px, py;
  int32_t index;
  SnapPoint(line, x, px, py, index);
  if (rightEnd) {
    if (!(index > Get(peak, TVXPRObj::Index1) && px > F(peak, TVXPRObj::X1))) return false;
    Set(peak, TVXPRObj::X2, px);
    Set(peak, TVXPRObj::Y2, py);
    Set(peak, TVXPRObj::Index2, index);
  } else {
    if (!(index < Get(peak, TVXPRObj::Index2) && px < F(peak, TVXPRObj::X2))) return false;
    Set(peak, TVXPRObj::X1, px);
    Set(peak, TVXPRObj::Y1, py);
    Set(peak, TVXPRObj::Index1, index);
  }
  SnapPeakEnds(peak);
  return true;
}

TVXObj* TSpectrum::DefineBaseline(TIndexedPoint p1, TIndexedPoint p2) {
  if (p2.Index < p1.Index) std::swap(p1, p2);
  FBaseStartPending = false;
  if (p1.X >= p2.X) return nullptr;
  FPoints.clear();
  TVXObj* s = FDoc->Baseline().Add(VXBRID);
  const int line = FDoc->CurrentLine();
  Set(*s, TVXBRObj::DataName, line >= 0 ? FDoc->LineName(line) : std::string());
  Set(*s, TVXBRObj::X1, p1.X);
  Set(*s, TVXBRObj::Y1, p1.Y);
  Set(*s, TVXBRObj::X2, p2.X);
  Set(*s, TVXBRObj::Y2, p2.Y);
  SnapSegment(*s);
  return s;
}

bool TSpectrum::MoveBaselineStart(TVXObj& segment, double x) {
  if (!(x < F(segment, TVXBRObj::X2))) return false;
  FPoints.clear();
  Set(segment, TVXBRObj::X1, float(x));
  SnapSegment(segment);
  return true;
}

bool TSpectrum::MoveBaselineEnd(TVXObj& segment, double x, bool rightEnd, bool withNeighbour) {
  FPoints.clear();
  const int line = LineOf(Get(segment, TVXBRObj::DataName));
  if (line < 0 || Points(line).empty()) return false;
  float px, py;
  int32_t index;
  SnapPoint(line, x, px, py, index);
  TVXObj& baseline = FDoc->Baseline();
  const int at = baseline.IndexOf(&segment);
  if (rightEnd) {
    if (!(px > F(segment, TVXBRObj::X1))) return false;
    Set(segment, TVXBRObj::X2, px);
    Set(segment, TVXBRObj::Y2, py);
    SnapSegment(segment);
    if (withNeighbour && at + 1 < baseline.Count() && IsSegment(baseline.Child(at + 1))) {
      TVXObj& next = *baseline.Child(at + 1);
      if (F(next, TVXBRObj::X2) > px) {
        Set(next, TVXBRObj::X1, px);
        Set(next, TVXBRObj::Y1, py);
        SnapSegment(next);
      }
    }
  } else {
    if (!(px < F(segment, TVXBRObj::X2))) return false;
    Set(segment, TVXBRObj::X1, px);
    Set(segment, TVXBRObj::Y1, py);
    SnapSegment(segment);
    if (withNeighbour && at > 0 && IsSegment(baseline.Child(at - 1))) {
      TVXObj& prev = *baseline.Child(at - 1);
      if (F(prev, TVXBRObj::X1) < px) {
        Set(prev, TVXBRObj::X2, px);
        Set(prev, TVXBRObj::Y2, py);
        SnapSegment(prev);
      }
    }
  }
  return true;
}

TVXObj* TSpectrum::SplitBaseline(TVXObj& segment, double x) {
  FPoints.clear();
  const int line = LineOf(Get(segment, TVXBRObj::DataName));
  if (line < 0 || Points(line).empty()) return nullptr;
  float px, py;
  int32_t index;
  SnapPoint(line, x, px, py, index);
  if (!(px > F(segment, TVXBRObj::X1) && px < F(segment, TVXBRObj::X2))) return nullptr;
  TVXObj& baseline = FDoc->Baseline();
  baseline.SetState(osInsertAtCurrent, false);
  TVXObj* piece = baseline.Add(VXBRID);
  // The two pieces stay neighbours, so that merging or grouping them finds them together.
  PlaceLastBehind(baseline, segment);
  Set(*piece, TVXBRObj::DataName, Get(segment, TVXBRObj::DataName));
  Set(*piece, TVXBRObj::X1, px);
  Set(*piece, TVXBRObj::Y1, py);
  Set(*piece, TVXBRObj::X2, F(segment, TVXBRObj::X2));
  Set(*piece, TVXBRObj::Y2, F(segment, TVXBRObj::Y2));
  Set(*piece, TVXBRObj::GroupedLeft, true);
  Set(*piece, TVXBRObj::GroupedRight, Get(segment, TVXBRObj::GroupedRight));
  Set(segment, TVXBRObj::X2, px);
  Set(segment, TVXBRObj::Y2, py);
  Set(segment, TVXBRObj::GroupedRight, true);
  SnapSegment(segment);
  SnapSegment(*piece);
  return piece;
}

void TSpectrum::MergeSelected() {
  FPoints.clear();
  TVXObj& b = FDoc->Baseline();
  for (int i = 0; i + 1 < b.Count();) {
    TVXObj* s = b.Child(i);
    TVXObj* next = b.Child(i + 1);
    // A follower that ends before the segment starts (drawn out of order) would invert it.
    if (IsSegment(s) && IsSegment(next) && s->HasFlags(rfSelected) && next->HasFlags(rfSelected) &&
        F(*next, TVXBRObj::X2) > F(*s, TVXBRObj::X1) && !next->HasFlags(rfNoDelete) && next->CanDelete()) {
      Set(*s, TVXBRObj::X2, F(*next, TVXBRObj::X2));
      Set(*s, TVXBRObj::Y2, F(*next, TVXBRObj::Y2));
      Set(*s, TVXBRObj::GroupedRight, Get(*next, TVXBRObj::GroupedRight));
      b.DeleteChild(i + 1);
      SnapSegment(*s);
      continue;  // again from the same segment
    }
    ++i;
  }
}

void TSpectrum::GroupSelected() {
  FPoints.clear();
  TVXObj& b = FDoc->Baseline();
  for (int i = 0; i + 1 < b.Count(); ++i) {
    TVXObj* s = b.Child(i);
    TVXObj* next = b.Child(i + 1);
    if (!IsSegment(s) || !IsSegment(next) || !s->HasFlags(rfSelected) || !next->HasFlags(rfSelected)) continue;
    if (!(F(*next, TVXBRObj::X1) > F(*s, TVXBRObj::X1))) continue;  // would invert the segment
    Set(*s, TVXBRObj::X2, F(*next, TVXBRObj::X1));
    Set(*s, TVXBRObj::Y2, F(*next, TVXBRObj::Y1));
    Set(*s, TVXBRObj::GroupedRight, true);
    Set(*next, TVXBRObj::GroupedLeft, true);
    SnapSegment(*s);
    SnapSegment(*next);
  }
}

void TSpectrum::UngroupSelected() {
  TVXObj& b = FDoc->Baseline();
  for (int i = 0; i < b.Count(); ++i)
    if (IsSegment(b.Child(i)) && b.Child(i)->HasFlags(rfSelected)) {
      Set(*b.Child(i), TVXBRObj::GroupedLeft, false);
      Set(*b.Child(i), TVXBRObj::GroupedRight, false);
    }
}

void TSpectrum::CopySelectedBaselineToMethod() {
  TVXObj& b = FDoc->Baseline();
  for (int i = 0; i < b.Count(); ++i)
    if (IsSegment(b.Child(i)) && b.Child(i)->HasFlags(rfSelected)) {
      TVXObj* copy = FDoc->MethodBaseline().Add(VXBRID);
      copy->Assign(*b.Child(i));
      copy->SetFlag(rfSelected, false);
    }
}

void TSpectrum::CopySelectedPeaksToMethod() {
  TVXObj& peaks = FDoc->Peaks();
  TVXObj& mp = FDoc->MethodPeaks();
  for (int i = 0; i < peaks.Count(); ++i) {
    TVXObj* p = peaks.Child(i);
    if (!IsPeak(p) || !p->HasFlags(rfSelected)) continue;
    if (TVXObj* old = NearestMethodPeak(F(*p, TVXPRObj::X), Get(*p, TVXPRObj::DataName), true))
      mp.DeleteChild(mp.IndexOf(old));
    TVXObj* copy = mp.Add(VXPRID);
    copy->Assign(*p);
    copy->SetFlag(rfSelected, false);
  }
}

}  // namespace elx
