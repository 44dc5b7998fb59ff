/*
 * Pure view arithmetic for the chromatogram window: views are kept in minutes while documents
 * store extents and limits in seconds, so values are divided or multiplied by 60 at each crossing.
 * TakeView and FitView choose the initial view from the view limits record or the data extents,
 * with ViewFallBacks catching maxima that are unusable. ApplyView enforces minimum spans and then
 * writes the view into every document. SubView turns two pixel corners into a new view for zooming
 * and panning. The colour helpers and PopupVisibility only map their inputs to outputs and share
 * no state.
 */
#include "chromatogram/view/ChromView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "core/Services.h"

namespace elx {

namespace {

// A maximum counts as unusable when its magnitude exceeds this; NaN also fails the <= test in
// Unusable.
constexpr double kHuge = 3.4e36;

// Not a number that a view can use as a maximum.
bool Unusable(double v) { return !(std::fabs(v) <= kHuge); }

TChromView Widen(TChromView v, unsigned sides) {
  const double dY = v.MaxY - v.MinY;
  if (sides & fsMaxY) v.MaxY = v.MinY + 1.2 * dY;
  if (sides & fsMinY) v.MinY = v.MinY - 0.1 * dY;
  if (sides & fsMaxX) v.MaxX = v.MaxX + 0.05 * (v.MaxX - v.MinX);
  return v;
}

// Extents are in seconds; only X is converted, Y stays in signal units.
TChromView ExtentsInMinutes(const TAcqData& doc) {
  const TLimits& e = doc.Extents();
  return {e.MinX / 60, e.MinY, e.MaxX / 60, e.MaxY};
}

}  // namespace

// Only the maxima are checked; a bad minimum is replaced only together with its maximum.
TChromView ViewFallBacks(TChromView v) {
  if (Unusable(v.MaxX)) {
    v.MinX = kDefaultView.MinX;
    v.MaxX = kDefaultView.MaxX;
  }
  if (Unusable(v.MaxY)) {
    v.MinY = kDefaultView.MinY;
    v.MaxY = kDefaultView.MaxY;
  }
  return v;
}

// With no view limits child, the record stays all zeros and fixed stays false.
TChromView TakeView(const TAcqData& doc, int mode, bool reload) {
  TChromView record;
  bool fixed = false;
  if (const TVXObj* vl = doc.View().FindChild(VXVLID)) {
    record = {Get(*vl, TVXVLObj::MinX), Get(*vl, TVXVLObj::MinY), Get(*vl, TVXVLObj::MaxX), Get(*vl, TVXVLObj::MaxY)};
    fixed = Get(*vl, TVXVLObj::FixedView);
  }
  TChromView v;
  if (mode == TDataFile::dmNew)
    v = (record.MaxX != 0 || reload) ? record : kDefaultView;
  else
    v = (fixed || reload) ? record : FitView(doc, record, fsAll);
  return ViewFallBacks(v);
}

TChromView FitView(const TAcqData& doc, TChromView view, unsigned sides) {
  TChromView e = ExtentsInMinutes(doc);
  // A missing, unusable or non-positive data end falls back to 0..20 minutes, but only when an X
  // side is being fitted.
  if ((sides & (fsMinX | fsMaxX)) && (Unusable(doc.Extents().MaxX) || !(doc.Extents().MaxX > 0))) {
    e.MinX = 0;
    e.MaxX = 1200.0 / 60;
  }
  if ((sides & (fsMinY | fsMaxY)) && !std::isfinite(e.MaxY)) {
    e.MinY = -0.1;
    e.MaxY = 2;
  }
  if (sides & fsMinX) view.MinX = e.MinX;
  if (sides & fsMaxX) view.MaxX = e.MaxX;
  if (sides & fsMinY) view.MinY = e.MinY;
  if (sides & fsMaxY) view.MaxY = e.MaxY;
  // Only the fitted sides are widened; sides left out of `sides` keep the caller's values.
  return Widen(view, sides);
}

TChromView ApplyViewSpans(TChromView v) {
  // The negated tests also catch NaN spans; X 5..5 becomes 5..5+1/600.
  if (!(v.MaxX - v.MinX >= 1.0 / 600)) v.MaxX = v.MinX + 1.0 / 600;
  if (!(v.MaxY - v.MinY >= 1e-4)) v.MaxY = v.MinY + 1e-4;
  return v;
}

TChromView UnionView(const std::vector<const TAcqData*>& docs) {
  if (docs.empty()) return kDefaultView;
  // The first document seeds the rectangle and is skipped in the merge, but widening still runs
  // after every document, so earlier widening compounds with each later one.
  TChromView r = ExtentsInMinutes(*docs.front());
  bool first = true;
  for (const TAcqData* d : docs) {
    if (!first) {
      const TChromView e = ExtentsInMinutes(*d);
      r.MinX = std::min(r.MinX, e.MinX);
      r.MinY = std::min(r.MinY, e.MinY);
      r.MaxX = std::max(r.MaxX, e.MaxX);
      r.MaxY = std::max(r.MaxY, e.MaxY);
    }
    first = false;
    r = Widen(r, fsMinY | fsMaxY | fsMaxX);
  }
  return r;
}

TChromView ApplyView(const std::vector<TAcqData*>& docs, TChromView view) {
  view = ApplyViewSpans(view);
  for (TAcqData* d : docs) {
    d->SetViewLimits(view.MinX * 60, view.MinY, view.MaxX * 60, view.MaxY);
    // Data limits are reset to fixed bounds on every apply, whatever the view.
    d->SetDataLimits(0, -8.5e37, 1200, 8.5e37);
  }
  return view;
}

TPixelRect PlotRect(int W, int H, int width, int height) {
  // Margins of 7 M-widths on the left and 2 heights top and bottom; W=10, H=15 in 800x600 gives
  // {70, 30, 789, 569}.
  return {7 * W, 2 * H, width - W - 1, height - 2 * H - 1};
}

TPixelRect PrintRect(int W, int H, int width, int height) {
  return {20 * W, 4 * H, width - 10 * W - 1, height - 8 * H - 1};
}

bool TZoomHistory::Pop(TChromView& v) {
  if (FViews.empty()) return false;
  v = FViews.back();
  FViews.pop_back();
  return true;
}

SetSubViewResult SubView(const TAcqData& doc, const TPixelRect& frame, TScreenPoint c1, TScreenPoint c2) {
  SetSubViewResult r;
  TChromPoint p1, p2;
  try {
    p1 = doc.FromScreen(c1.X, c1.Y, frame);
    p2 = doc.FromScreen(c2.X, c2.Y, frame);
  } catch (const EAcqData&) {
    return r;
  }
  r.Converted = true;
  // The comparison is made in seconds before conversion, and its negated form also rejects NaN
  // corners.
  if (!(std::fabs(double(p1.X) - p2.X) > 0.001) || !(std::fabs(double(p1.Y) - p2.Y) > 1e-4)) return r;
  const double x1 = p1.X / 60.0, x2 = p2.X / 60.0, y1 = p1.Y, y2 = p2.Y;
  char text[160];
  std::snprintf(text, sizeof text, "SetSubView: %.3f,%.5f -> %.3f,%.5f", x1, y1, x2, y2);
  r.LogText = text;
  LogLine(r.LogText);
  // This checks for equality again after the conversion to minutes.
  if (x1 == x2 || y1 == y2) return r;
  r.Changed = true;
  r.View = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  return r;
}

TRgb PaletteColor(int index) {
  static constexpr TRgb kColors[] = {{0, 0, 0},     {0, 114, 178},  {230, 159, 0},  {0, 158, 115},
                                     {204, 121, 167}, {86, 180, 233}, {213, 94, 0},   {190, 170, 0}};
  constexpr int n = int(std::size(kColors));
  // The double modulo keeps negative indices in range: -1 maps to entry 7.
  return kColors[((index % n) + n) % n];
}

TRgb OverlayColor(int index, bool selected) {
  if (selected) return {255, 0, 0};
  return PaletteColor(index);
}

std::vector<TRgb> LineColors(const std::vector<int32_t>& stored) {
  std::vector<TRgb> taken, out;
  // Stored colours are collected first, so an unstored line also avoids colours that later lines
  // store.
  for (int32_t ref : stored)
    if (ref != 0) taken.push_back(ColorFromRef(ref));
  constexpr int kPalette = 8;
  int next = 0;
  for (int32_t ref : stored) {
    if (ref != 0) {
      out.push_back(ColorFromRef(ref));
      continue;
    }
    // The next palette colour no line stores; when all are stored, the palette goes round.
    int tries = 0;
    // If a line stores entry 1's colour, unstored lines take entries 0, 2, 3 and so on; `tries`
    // stops the search after one full round.
    while (tries < kPalette && std::find(taken.begin(), taken.end(), PaletteColor(next)) != taken.end()) {
      ++next;
      ++tries;
    }
    out.push_back(PaletteColor(next++));
  }
  return out;
}

TRgb ColorFromRef(int32_t ref) {
  const uint32_t u = uint32_t(ref);
  // Byte order is RR in the low byte, then GG, then BB.
  if (u & 0xFF000000u) return {0, 0, 0};
  return {uint8_t(u & 0xFF), uint8_t((u >> 8) & 0xFF), uint8_t((u >> 16) & 0xFF)};
}

TPopupState PopupVisibility(const TPopupContext& c) {
  TPopupState s;
  if (c.OwnAcquisition) {
    s.AssignPeakVisible = false;
    s.RunStopVisible = true;
    s.RunStopCaption = c.AcqState == TAcqRunState::Stopped ? "&Run" : "&Stop";
    s.SuspendVisible = c.AcqState == TAcqRunState::Running || c.AcqState == TAcqRunState::Suspended;
    s.SuspendCaption = c.AcqState == TAcqRunState::Suspended ? "R&esume" : "S&uspend";
  } else {
    s.RunStopVisible = false;
    s.SuspendVisible = false;
    s.AssignPeakVisible = c.PeakUnderPointer;
  }
  s.TheoreticalPlatesVisible = c.PeakUnderPointer;
  s.BaselineInsertPointVisible = c.Mode == 1;
  // Overlay and method filter entries are hidden in every context.
  s.OverlayVisible = false;
  s.MethodFilterVisible = false;
  s.CalcResponsesVisible = c.HasDocument && c.CalibrationStandard;
  s.CalcAmountsVisible = c.HasDocument;
  s.LogVisible = c.DebugToolsAllowed && !c.UserMode;
  return s;
}

}  // namespace elx
