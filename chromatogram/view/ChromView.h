#pragma once
// The chromatogram window's view rules, without any window: which part of the documents is
// shown (taken from the view limits record, fitted to the data, the union of overlaid
// documents), the plot and print rectangles, the zoom history with its sub-view rule, the
// overlay colours and which popup menu entries are shown.
#include <cstdint>
#include <string>
#include <vector>

#include "chromatogram/AcqData.h"

namespace elx {

// The shown part of the documents: X in minutes, Y in signal units.
struct TChromView {
  double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  bool operator==(const TChromView&) const = default;
};

// The built-in view of a new acquisition: 0 to 20 minutes, -0.1 to 2.
inline constexpr TChromView kDefaultView{0, -0.1, 20, 2.0};

// Sides of the view that FitView sets from the data.
enum TFitSides : unsigned {
  fsMinX = 1,
  fsMaxX = 2,
  fsMinY = 4,
  fsMaxY = 8,
  fsAll = fsMinX | fsMaxX | fsMinY | fsMaxY,
};

// The view a window takes from its document's view limits record: a stored document (mode 1
// or 2) uses the record when it is fixed (or `reload`, after the record was edited) and is
// fitted to its data otherwise; a new acquisition (mode 0) uses the record when its maximum X
// is not 0 (or `reload`) and the built-in view otherwise. Maxima beyond 3.4e36 or not finite
// fall back to the built-in ranges.
TChromView TakeView(const TAcqData& doc, int mode, bool reload);

// Sets the chosen sides of `view` from the document's running extents and widens them: a
// fitted maximum Y to minimum + 120 % of the Y range, a fitted minimum Y 10 % below, a fitted
// maximum X 5 % beyond.
TChromView FitView(const TAcqData& doc, TChromView view, unsigned sides);

// Spans raised to at least 0.1 s (1/600 min) in X and 1e-4 in Y by moving the maxima.
TChromView ApplyViewSpans(TChromView view);

// The maxima fall-backs: a maximum X beyond 3.4e36 (or not finite) gives X 0..20, a maximum Y
// likewise Y -0.1..2.
TChromView ViewFallBacks(TChromView view);

// The view over several documents (the first is the window's own): their running extents in
// list order, the rectangle widened after each document (see FitView). Empty list: the
// built-in view.
TChromView UnionView(const std::vector<const TAcqData*>& docs);

// Spans raised (ApplyViewSpans), then every document's view limits set to the view in seconds
// and its data limits to X 0..1200 s, Y +-8.5e37. Returns the view as applied; the caller
// discards its screen caches and repaints.
TChromView ApplyView(const std::vector<TAcqData*>& docs, TChromView view);

// The screen plot rectangle for a paint box of width x height, with W and H the width and
// height of "M" in its font.
TPixelRect PlotRect(int W, int H, int width, int height);
// The print rectangle for a page or picture of width x height, with W the width of "M" and H
// the height of " " in the target's font.
TPixelRect PrintRect(int W, int H, int width, int height);

// Earlier views, last in first out, without a limit.
class TZoomHistory {
 public:
  void Push(const TChromView& v) { FViews.push_back(v); }
  // The last view pushed, taken off; false (view untouched) when empty.
  bool Pop(TChromView& v);
  bool Empty() const { return FViews.empty(); }
  int Count() const { return int(FViews.size()); }
  void Clear() { FViews.clear(); }

 private:
  std::vector<TChromView> FViews;
};

struct TScreenPoint {
  int X = 0, Y = 0;
};

// Outcome of a zoom rectangle or a pan given as two pixel corners.
struct SetSubViewResult {
  bool Changed = false;     // the view becomes View (push the old one, then apply)
  TChromView View;          // sorted corners in minutes, when Changed
  bool Converted = false;   // both corners could be converted to data
  std::string LogText;      // "SetSubView: ..." when the corners were far enough apart (logged)
};

// The view between two pixel corners of `frame`, through the document's FromScreen. Nothing
// happens when a corner cannot be converted or when the corners are no more than 0.001 s
// apart in X or 1e-4 in Y. Corners outside the plot are taken as they are, so that a pan
// reaches beyond the shown part.
SetSubViewResult SubView(const TAcqData& doc, const TPixelRect& frame, TScreenPoint corner1, TScreenPoint corner2);

// ---- colours

struct TRgb {
  uint8_t R = 0, G = 0, B = 0;
  bool operator==(const TRgb&) const = default;
};

// The plot palette: colours that readers with the common colour-vision deficiencies can tell
// apart and that stand out on white (black, blue, orange, bluish green, reddish purple, sky blue,
// vermillion, dark yellow), in turn.
TRgb PaletteColor(int index);
// Colour of the baselines and peaks of the document at list index i: the palette in turn;
// selected ones are red.
TRgb OverlayColor(int index, bool selected = false);
// The colours the data lines are drawn in, from their stored colour values in drawing order
// (every line of the first document, then of the next): a stored colour is kept; a line with
// none (0) takes the next palette colour that no line stores, so that lines without colours of
// their own differ from each other and from the coloured ones.
std::vector<TRgb> LineColors(const std::vector<int32_t>& stored);
// A stored colour value (0x00BBGGRR); system colour values (high byte set) give black.
TRgb ColorFromRef(int32_t ref);

// ---- popup menu

enum class TAcqRunState { Stopped, WaitingForMark, Running, Suspended };

struct TPopupContext {
  bool HasDocument = true;
  // The window shows its own new acquisition (not a stored document, not someone else's).
  bool OwnAcquisition = false;
  TAcqRunState AcqState = TAcqRunState::Stopped;
  bool PeakUnderPointer = false;
  int Mode = 0;  // mouse mode 0..5
  bool CalibrationStandard = false;
  bool DebugToolsAllowed = false;
  bool UserMode = true;
};

struct TPopupState {
  bool RunStopVisible = false;
  std::string RunStopCaption = "&Run";
  bool SuspendVisible = false;
  std::string SuspendCaption = "S&uspend";
  bool AssignPeakVisible = false;
  bool TheoreticalPlatesVisible = false;
  bool BaselineInsertPointVisible = false;
  bool OverlayVisible = false;
  bool MethodFilterVisible = false;
  bool CalcResponsesVisible = false;
  bool CalcAmountsVisible = false;
  bool LogVisible = false;
};

TPopupState PopupVisibility(const TPopupContext& c);

}  // namespace elx
