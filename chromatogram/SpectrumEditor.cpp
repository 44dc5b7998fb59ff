/*
 * Carries out the operator's manual edits of the peak and baseline records of the document behind
 * the spectrum. Most edits first call ForgetPoints and then snap the ends they set to a data point
 * of the record's line through PointAt. They then pass the changed record to SnapPeakEnds or
 * SnapSegment. Baseline segments are children of the document's Baseline list, and moving a
 * neighbour, splitting, merging and grouping all work on neighbours in that list, so a segment's
 * place in the list matters as much as its X values. An edit that would leave one end at or past
 * the other returns false or null before it changes anything.
 */
#include "chromatogram/SpectrumEditor.h"

#include <utility>

#include "chromatogram/PeakRecords.h"
#include "chromatogram/Spectrum.h"

namespace elx {

namespace {

using namespace chrom;

// Moves the last record of `list` to just behind `after` (a sorted list appends every new
// record, whatever its place in time).
void PlaceLastBehind(TVXObj& list, const TVXObj& after) {
  // A missing `after` gives -1 and nothing moves. So does the case at + 1 >= last, where the last
  // record already sits right behind `after` or `after` is itself last.
  const int at = list.IndexOf(&after);
  const int last = list.Count() - 1;
  if (at < 0 || at + 1 >= last) return;
  // Each pass extracts the record behind `after`, and inserting it again puts it at the end. This
  // happens last - at - 1 times and rotates the records in between past the old last one. Example:
  // [A,B,C,D,E] with `after` B (at 1, last 4): C goes to the end, then D, giving [A,B,E,C,D].
  list.UpdateLock();
  try {
    for (int i = at + 1; i < last; ++i) list.Insert(list.Extract(at + 1));
  } catch (...) {
    // The lock is released on the failing path too before the error is rethrown, so a failed move
    // never leaves the list locked.
    list.UpdateUnlock();
    throw;
  }
  list.UpdateUnlock();
}

}  // namespace

// The document every edit changes is the one the spectrum's Data points to. It is dereferenced
// without a check, so the spectrum must have data before any edit.
TAcqData& TSpectrumEditor::Doc() const { return *FSpectrum.Data(); }

// Splits the point that PointAt picks on `line` for `x` into the three values that the move
// methods write into a record.
void TSpectrumEditor::SnapPoint(int line, double x, float& px, float& py, int32_t& index) {
  const TIndexedPoint p = FSpectrum.PointAt(line, x);
  px = p.X;
  py = p.Y;
  index = p.Index;
}

TVXObj* TSpectrumEditor::DefinePeak(TIndexedPoint p1, TIndexedPoint p2) {
  // Ends are ordered by index, so a peak drawn right to left comes out the same. It is still
  // refused when both ends hit one point or when X does not rise with the index.
  if (p2.Index < p1.Index) std::swap(p1, p2);
  // Cleared before the checks, so a refused peak leaves no start waiting either.
  FPeakStartPending = false;
  if (p1.Index == p2.Index || p1.X >= p2.X) return nullptr;
  FSpectrum.ForgetPoints();
  TVXObj* p = Doc().Peaks().Add(VXPRID);
  const int line = Doc().CurrentLine();
  // With no current line the peak gets an empty data name.
  Set(*p, TVXPRObj::DataName, line >= 0 ? Doc().LineName(line) : std::string());
  Set(*p, TVXPRObj::X1, p1.X);
  Set(*p, TVXPRObj::Y1, p1.Y);
  Set(*p, TVXPRObj::Index1, p1.Index);
  Set(*p, TVXPRObj::X2, p2.X);
  Set(*p, TVXPRObj::Y2, p2.Y);
  Set(*p, TVXPRObj::Index2, p2.Index);
  // The peak belongs to the line it was drawn on, and its middle stands for it until its
  // parameters are computed, so that the method's peak table can name it.
  Set(*p, TVXPRObj::X, (p1.X + p2.X) / 2);
  FSpectrum.SnapPeakEnds(*p);
  // The lookup needs the midpoint X set just above. When a method peak is found for that X on the
  // same line, AssignMethodPeak ties the new peak to it.
  if (TVXObj* m = FSpectrum.NearestMethodPeak(F(*p, TVXPRObj::X), Get(*p, TVXPRObj::DataName), true))
    FSpectrum.AssignMethodPeak(*p, *m, false);
  return p;
}

// Shifts the whole peak by the distance from its left end to `x`. Example: X1 = 2.0, X2 = 3.0 and
// x = 2.5 give d = 0.5, and the ends snap to the points PointAt picks for 2.5 and 3.5.
bool TSpectrumEditor::MovePeak(TVXObj& peak, double x) {
  FSpectrum.ForgetPoints();
  // A peak whose data name names no line, or whose line has no points, cannot snap and stays where
  // it is.
  const int line = FSpectrum.LineOf(Get(peak, TVXPRObj::DataName));
  if (line < 0 || FSpectrum.Points(line).empty()) return false;
  const double d = x - F(peak, TVXPRObj::X1);
  float x1, y1, x2, y2;
  int32_t i1, i2;
  SnapPoint(line, F(peak, TVXPRObj::X1) + d, x1, y1, i1);
  SnapPoint(line, F(peak, TVXPRObj::X2) + d, x2, y2, i2);
  if (i1 >= i2 || x1 >= x2) return false;  // both ends beyond the last point: no width left
  // Nothing is written until both snapped ends pass the check, so a refused move leaves the peak
  // unchanged.
  Set(peak, TVXPRObj::X1, x1);
  Set(peak, TVXPRObj::Y1, y1);
  Set(peak, TVXPRObj::Index1, i1);
  Set(peak, TVXPRObj::X2, x2);
  Set(peak, TVXPRObj::Y2, y2);
  Set(peak, TVXPRObj::Index2, i2);
  FSpectrum.SnapPeakEnds(peak);
  return true;
}

// Moves one end to the point for `x`. The new end must stay strictly beyond the other in both
// index and X, so the ends can neither meet nor cross.
bool TSpectrumEditor::MovePeakEnd(TVXObj& peak, double x, bool rightEnd) {
  FSpectrum.ForgetPoints();
  const int line = FSpectrum.LineOf(Get(peak, TVXPRObj::DataName));
  if (line < 0 || FSpectrum.Points(line).empty()) return false;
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
  FSpectrum.SnapPeakEnds(peak);
  return true;
}

// Unlike a peak, a segment keeps no indices. Both ends may therefore snap to one index, and only a
// rising X is required.
TVXObj* TSpectrumEditor::DefineBaseline(TIndexedPoint p1, TIndexedPoint p2) {
  if (p2.Index < p1.Index) std::swap(p1, p2);
  FBaseStartPending = false;
  if (p1.X >= p2.X) return nullptr;
  FSpectrum.ForgetPoints();
  TVXObj* s = Doc().Baseline().Add(VXBRID);
  const int line = Doc().CurrentLine();
  Set(*s, TVXBRObj::DataName, line >= 0 ? Doc().LineName(line) : std::string());
  Set(*s, TVXBRObj::X1, p1.X);
  Set(*s, TVXBRObj::Y1, p1.Y);
  Set(*s, TVXBRObj::X2, p2.X);
  Set(*s, TVXBRObj::Y2, p2.Y);
  Set(*s, TVXBRObj::X, (p1.X + p2.X) / 2);
  FSpectrum.SnapSegment(*s);
  return s;
}

// Unlike MoveBaselineEnd, this takes `x` as given and leaves Y1 as it was. The only guard is that
// X1 stays below X2.
bool TSpectrumEditor::MoveBaselineStart(TVXObj& segment, double x) {
  if (!(x < F(segment, TVXBRObj::X2))) return false;
  FSpectrum.ForgetPoints();
  Set(segment, TVXBRObj::X1, float(x));
  FSpectrum.SnapSegment(segment);
  return true;
}

// `at` is the segment's place in the Baseline list. The neighbour is the next or previous child in
// that list, not the segment nearest in time, which is why SplitBaseline keeps its two pieces
// adjacent.
bool TSpectrumEditor::MoveBaselineEnd(TVXObj& segment, double x, bool rightEnd, bool withNeighbour) {
  FSpectrum.ForgetPoints();
  const int line = FSpectrum.LineOf(Get(segment, TVXBRObj::DataName));
  if (line < 0 || FSpectrum.Points(line).empty()) return false;
  float px, py;
  int32_t index;
  SnapPoint(line, x, px, py, index);
  TVXObj& baseline = Doc().Baseline();
  const int at = baseline.IndexOf(&segment);
  if (rightEnd) {
    if (!(px > F(segment, TVXBRObj::X1))) return false;
    Set(segment, TVXBRObj::X2, px);
    Set(segment, TVXBRObj::Y2, py);
    FSpectrum.SnapSegment(segment);
    // With `withNeighbour`, the following segment is made to start where this one now ends, so a
    // joined pair stays joined. The neighbour is left alone when the new end reaches or passes its
    // own end, which would invert it. A neighbour that is not a segment is skipped.
    if (withNeighbour && at + 1 < baseline.Count() && IsSegment(baseline.Child(at + 1))) {
      TVXObj& next = *baseline.Child(at + 1);
      if (F(next, TVXBRObj::X2) > px) {
        Set(next, TVXBRObj::X1, px);
        Set(next, TVXBRObj::Y1, py);
        FSpectrum.SnapSegment(next);
      }
    }
  } else {
    if (!(px < F(segment, TVXBRObj::X2))) return false;
    Set(segment, TVXBRObj::X1, px);
    Set(segment, TVXBRObj::Y1, py);
    FSpectrum.SnapSegment(segment);
    // The mirror case: the previous segment is made to end at the new start, unless that start
    // lies at or before the previous segment's own start.
    if (withNeighbour && at > 0 && IsSegment(baseline.Child(at - 1))) {
      TVXObj& prev = *baseline.Child(at - 1);
      if (F(prev, TVXBRObj::X1) < px) {
        Set(prev, TVXBRObj::X2, px);
        Set(prev, TVXBRObj::Y2, py);
        FSpectrum.SnapSegment(prev);
      }
    }
  }
  return true;
}

// Cuts the segment at the data point for `x`, which must lie strictly inside it. Example: a
// segment from 1.0 to 5.0 cut at a point snapped to 3.0 keeps 1.0 to 3.0, and the new piece gets
// 3.0 to 5.0.
TVXObj* TSpectrumEditor::SplitBaseline(TVXObj& segment, double x) {
  FSpectrum.ForgetPoints();
  const int line = FSpectrum.LineOf(Get(segment, TVXBRObj::DataName));
  if (line < 0 || FSpectrum.Points(line).empty()) return nullptr;
  float px, py;
  int32_t index;
  SnapPoint(line, x, px, py, index);
  if (!(px > F(segment, TVXBRObj::X1) && px < F(segment, TVXBRObj::X2))) return nullptr;
  TVXObj& baseline = Doc().Baseline();
  // Add must put the piece as the last child for PlaceLastBehind to move the right record, so
  // inserting at the current position is switched off first.
  baseline.SetState(osInsertAtCurrent, false);
  TVXObj* piece = baseline.Add(VXBRID);
  // The two pieces stay neighbours, so that merging or grouping them finds them together.
  PlaceLastBehind(baseline, segment);
  Set(*piece, TVXBRObj::DataName, Get(segment, TVXBRObj::DataName));
  Set(*piece, TVXBRObj::X1, px);
  Set(*piece, TVXBRObj::Y1, py);
  Set(*piece, TVXBRObj::X2, F(segment, TVXBRObj::X2));
  Set(*piece, TVXBRObj::Y2, F(segment, TVXBRObj::Y2));
  Set(*piece, TVXBRObj::X, (px + F(segment, TVXBRObj::X2)) / 2);
  // The two halves are grouped with each other. The piece also takes over the segment's old right
  // grouping, so a group the segment was in goes on through the piece.
  Set(*piece, TVXBRObj::GroupedLeft, true);
  Set(*piece, TVXBRObj::GroupedRight, Get(segment, TVXBRObj::GroupedRight));
  Set(segment, TVXBRObj::X2, px);
  Set(segment, TVXBRObj::Y2, py);
  Set(segment, TVXBRObj::GroupedRight, true);
  FSpectrum.SnapSegment(segment);
  FSpectrum.SnapSegment(*piece);
  return piece;
}

// Folds each selected segment into the selected segment before it in the list. The first one takes
// the second's right end and right grouping, and the second is deleted. Staying on the same index
// after a merge lets a run of three or more selected neighbours collapse into one. A follower that
// may not be deleted is skipped.
void TSpectrumEditor::MergeSelected() {
  FSpectrum.ForgetPoints();
  TVXObj& b = Doc().Baseline();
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
      FSpectrum.SnapSegment(*s);
      continue;  // again from the same segment
    }
    ++i;
  }
}

void TSpectrumEditor::GroupSelected() {
  FSpectrum.ForgetPoints();
  TVXObj& b = Doc().Baseline();
  for (int i = 0; i + 1 < b.Count(); ++i) {
    TVXObj* s = b.Child(i);
    TVXObj* next = b.Child(i + 1);
    if (!IsSegment(s) || !IsSegment(next) || !s->HasFlags(rfSelected) || !next->HasFlags(rfSelected)) continue;
    if (!(F(*next, TVXBRObj::X1) > F(*s, TVXBRObj::X1))) continue;  // would invert the segment
    Set(*s, TVXBRObj::X2, F(*next, TVXBRObj::X1));
    Set(*s, TVXBRObj::Y2, F(*next, TVXBRObj::Y1));
    Set(*s, TVXBRObj::GroupedRight, true);
    Set(*next, TVXBRObj::GroupedLeft, true);
    FSpectrum.SnapSegment(*s);
    FSpectrum.SnapSegment(*next);
  }
}

// Clears both flags on selected segments only. An unselected segment that was grouped with a
// selected one keeps its own flag.
void TSpectrumEditor::UngroupSelected() {
  TVXObj& b = Doc().Baseline();
  for (int i = 0; i < b.Count(); ++i)
    if (IsSegment(b.Child(i)) && b.Child(i)->HasFlags(rfSelected)) {
      Set(*b.Child(i), TVXBRObj::GroupedLeft, false);
      Set(*b.Child(i), TVXBRObj::GroupedRight, false);
    }
}

void TSpectrumEditor::CopySelectedBaselineToMethod() {
  TVXObj& b = Doc().Baseline();
  // Each selected segment is appended to the method baseline as a deselected copy. Unlike the peak
  // copy, nothing already in the method is replaced.
  for (int i = 0; i < b.Count(); ++i)
    if (IsSegment(b.Child(i)) && b.Child(i)->HasFlags(rfSelected)) {
      TVXObj* copy = Doc().MethodBaseline().Add(VXBRID);
      copy->Assign(*b.Child(i));
      copy->SetFlag(rfSelected, false);
    }
}

void TSpectrumEditor::CopySelectedPeaksToMethod() {
  TVXObj& peaks = Doc().Peaks();
  TVXObj& mp = Doc().MethodPeaks();
  // Each selected peak replaces the method peak that NearestMethodPeak finds for its X and line,
  // if there is one. Copying a peak again therefore updates that method entry.
  for (int i = 0; i < peaks.Count(); ++i) {
    TVXObj* p = peaks.Child(i);
    if (!IsPeak(p) || !p->HasFlags(rfSelected)) continue;
    if (TVXObj* old = FSpectrum.NearestMethodPeak(F(*p, TVXPRObj::X), Get(*p, TVXPRObj::DataName), true))
      mp.DeleteChild(mp.IndexOf(old));
    TVXObj* copy = mp.Add(VXPRID);
    copy->Assign(*p);
    copy->SetFlag(rfSelected, false);
  }
}

}  // namespace elx
