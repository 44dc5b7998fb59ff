#pragma once
// The layer painter of the chromatogram picture: clearing, data lines, axes, peaks, baseline
// and header, drawn into any QPainter (a window, an image, a PDF or a printer page).
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <cstdint>
#include <string>
#include <vector>

#include "chromatogram/AcqData.h"
#include "chromatogram/view/ChromView.h"
#include "chromatogram/view/Plotting.h"
#include "chromatogram/view/ScreenBuffers.h"

namespace elx {

// What to draw and how.
struct TChromPaintOptions {
  // Layers (the view options of the active document).
  bool ShowData = true, ShowAxis = true, ShowPeaks = true, ShowBaseline = true, ShowHeader = true;
  int PointCircleRadius = 0;
  // Printer sizes: peak marks plot width/90, end circles width/180, selected peaks pen 1.
  bool Printing = false;
  // Printing: the resolution of the target in dots per inch, for a trace width that stays
  // legible on paper; 0: the target device's own.
  double PrintDpi = 0;
  // A report's picture: no header (the report prints its own).
  bool Report = false;
  // Axis titles with their units ("time [min]", "signal [unit]").
  bool AxisTitles = true;
  std::string SignalUnit;
  // While a command of the command interface runs: the plot is cleared for every layer and the
  // caption is written under the channel name.
  bool CommandRunning = false;
  // A window of a new acquisition writes its channel's name at the top of the plot.
  bool NewAcquisition = false;
  std::string ChannelName;
  int32_t ChannelColor = 0;
  std::string Caption;
  // The header's date and time (day count since 1899-12-30); 0: the services' clock.
  double Now = 0;
};

// The layer switches and point circle radius from a document's view options record.
TChromPaintOptions PaintOptionsFrom(const TAcqData& doc);

// The width of a data line's pen in pixels: 1 on the screen; when printing, at least 0.6 pt at
// the target's resolution.
int TracePenWidth(const TChromPaintOptions& o, double deviceDpi);

// Text measures of a QFont for the axis builder.
class TQtTextMetrics : public ITextMetrics {
 public:
  TQtTextMetrics(const QFont& font, QPaintDevice* device) : FMetrics(font, device) {}
  int TextWidth(std::string_view text) override;
  int TextHeight() override { return FMetrics.height(); }

 private:
  QFontMetrics FMetrics;
};

class TChromPainter {
 public:
  // The caches belong to the painter's owner, which discards them when the view or the data
  // changes.
  explicit TChromPainter(TScrBufs& caches) : FCaches(caches) {}

  // The whole picture of `docs` (the first is the active one, list index = overlay colour) in
  // `frame` for `view` (which ApplyView has given to the documents). The painter's font is the
  // text font. Every layer runs only when its option is on.
  void Paint(QPainter& p, const std::vector<TAcqData*>& docs, const TChromView& view, const TPixelRect& frame,
             const TChromPaintOptions& o);

  // Fills `area` with the colour around the plot (button face; white when printing).
  static void PaintBackground(QPainter& p, const QRect& area, bool printing);

  // The layers one by one (Paint calls them in this order). The first layer drawn in a paint
  // clears the plot; BeginPaint starts a new paint.
  void BeginPaint() { FCleared = false; }
  void PaintClear(QPainter& p, const TPixelRect& frame, const TChromPaintOptions& o);
  void PaintData(QPainter& p, const std::vector<TAcqData*>& docs, const TPixelRect& frame, const TChromPaintOptions& o);
  // Draws the caches as they are, without reading points (new acquired points, code 6315).
  void PaintCachedData(QPainter& p, const std::vector<TAcqData*>& docs, const TPixelRect& frame, const TChromPaintOptions& o);
  void PaintAxes(QPainter& p, const TChromView& view, const TPixelRect& frame, const TChromPaintOptions& o);
  void PaintPeaks(QPainter& p, const std::vector<TAcqData*>& docs, const TPixelRect& frame, const TChromPaintOptions& o);
  void PaintBaseline(QPainter& p, const std::vector<TAcqData*>& docs, const TPixelRect& frame, const TChromPaintOptions& o);
  void PaintHeader(QPainter& p, const TAcqData& doc, const TPixelRect& frame, const TChromPaintOptions& o);

  // Replays an axis display list: lines in dark grey, texts in black on `textBack`.
  static void DrawPlotting(QPainter& p, TPlotting& list, const QColor& textBack);
  // Draws text with its top left corner at (x, y); angle 90 turns it to read upwards from
  // (x, y) as its bottom left corner.
  static void DrawText(QPainter& p, int x, int y, const QString& text, int angle);

  // The axis display list of the last paint.
  const TPlotting& Axes() const { return FAxes; }
  // The identity of a painter's target for the caches.
  static uintptr_t CanvasId(const QPainter& p) { return reinterpret_cast<uintptr_t>(p.device()); }

  static QColor ToQColor(const TRgb& c) { return QColor(c.R, c.G, c.B); }
  // The colour every data line of `docs` is drawn in, in order: the lines of the first document,
  // then of the next (see LineColors).
  static std::vector<QColor> LineColours(const std::vector<TAcqData*>& docs);
  static QColor ButtonFace() { return QColor(240, 240, 240); }

 private:
  void EnsureCleared(QPainter& p, const TPixelRect& frame, const TChromPaintOptions& o);
  void DrawLine(QPainter& p, const TScrBuf& buf, const QColor& colour, const TChromPaintOptions& o);
  // The box the header's text takes (empty when there is no header).
  static QRect HeaderBox(QPainter& p, const TAcqData& doc, const TPixelRect& frame, const TChromPaintOptions& o);
  TScrBufs& FCaches;
  TPlotting FAxes;
  bool FCleared = false;
};

}  // namespace elx
