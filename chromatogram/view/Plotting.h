#pragma once
// The axis display list: move, line and text records built once for a view and a pixel frame
// and replayed on any canvas (screen, printer, picture).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chromatogram/AcqData.h"
#include "chromatogram/view/ChromView.h"

namespace elx {

enum : int16_t { pkMoveTo = 1, pkLineTo = 2, pkText = 3 };

struct TPlotRecord {
  int16_t Kind = pkMoveTo;
  std::string Text;  // kind 3
  int32_t Y = 0;
  int32_t X = 0;
  // Text only. Angle 0: (X, Y) is the top left corner of the text. Angle 90 (reading upwards):
  // (X, Y) is the bottom left corner of the turned text, which extends up from there.
  int16_t Angle = 0;
};

class TPlotting {
 public:
  void Clear();
  void MoveTo(int x, int y) { FRecords.push_back({pkMoveTo, {}, y, x}); }
  void LineTo(int x, int y) { FRecords.push_back({pkLineTo, {}, y, x}); }
  void TextOut(int x, int y, std::string text, int angle = 0) { FRecords.push_back({pkText, std::move(text), y, x, int16_t(angle)}); }

  int Count() const { return int(FRecords.size()); }
  const TPlotRecord& operator[](int i) const { return FRecords.at(size_t(i)); }
  const std::vector<TPlotRecord>& Records() const { return FRecords; }

  // Replay: Rewind, then Next until false; the pen follows the move and line records.
  void Rewind();
  bool Next(TPlotRecord& r);
  int PenX() const { return FPenX; }
  int PenY() const { return FPenY; }

 private:
  std::vector<TPlotRecord> FRecords;
  size_t FCursor = 0;
  int FPenX = 0, FPenY = 0;
};

// Text measures of the target canvas's font.
class ITextMetrics {
 public:
  virtual ~ITextMetrics() = default;
  virtual int TextWidth(std::string_view text) = 0;
  virtual int TextHeight() = 0;  // height of "M"
};

// Rounds an axis from `first` over `span` to readable steps: `count` (3..100, else 10) sections
// asked for, the step out, the first tick (not below `first`) returned, and `count` set to the
// number of steps that fit. Writes one log line.
double RoundUserPars(double first, double span, int& count, double& step);

// Decimal mantissa and exponent: v = m * 10^e with 1 <= |m| < 10 (0 gives 0, 0).
void DecimalSplit(double v, double& m, int& e);

// The scale caption of an axis whose labels are its values divided by 10^e: "×10³", "×10⁻⁶"
// (UTF-8, superscript digits).
std::string ScaleCaption(int e);

// The titles of the axes, with their units ("time [min]", "signal [mAU]"); empty: none.
struct TAxisTitles {
  std::string X, Y;
  // The X title centred below the label row (where the margin has room, as on a page); else at
  // the right end of the label row, the labels keeping clear of it.
  bool XBelow = true;
  // Y labels with the decimals their step needs (none for whole steps) rather than the
  // chromatogram's at least two (five for whole steps): plots other than chromatograms.
  bool YStepDecimals = false;
};

// The unit the data lines shown have in common, as their names carry it at their end ("Detector A
// (mAU)", "UV [AU]"); empty when a line names none or two lines name different ones.
std::string CommonSignalUnit(const std::vector<std::string>& lineNames);

// Rebuilds `list` with the frame, ticks, labels, scale captions and titles of both axes for
// `view` (X in minutes) on `frame`. The Y title stands turned left of the Y labels, centred
// on the frame; the Y scale caption above the Y labels, the X one at the right end of the X
// label row. False (after the error message, list holding nothing) when a span or a step is not
// positive.
bool CreateAxisPlotting(TPlotting& list, const TChromView& view, const TPixelRect& frame, ITextMetrics& metrics,
                        const TAxisTitles& titles = {});

// The pixel of a point (X in minutes) in `frame` for `view`: the same mapping as
// TAcqData::ToScreen on the view in seconds, region code included.
int ViewToScreen(const TChromView& view, double x, double y, const TPixelRect& frame, int& px, int& py);

}  // namespace elx
