#pragma once
// The picture of a calibration: one plot per composed peak with its levels (points), its fitted
// curve and the coefficient of determination, as a PNG image or a PDF page.
#include <QByteArray>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace elx {

class TCalData;

// What one plot shows: x the amount, y the response, as a calibration plot is read.
struct TCurvePlot {
  std::string Name;          // the composed peak's name, UTF-8
  std::string FitName;       // "linear", "average response factor", ...
  std::string AmountTitle;   // "amount" or "amount [unit]"
  std::string ResponseTitle; // "response (area)" or "response (height)"
  std::vector<std::pair<double, double>> Levels;  // (amount, response)
  std::vector<std::pair<double, double>> Curve;   // (amount, response) along the fit; empty: none
  std::optional<double> R2;  // of the fitted curve at the levels; none when not defined
  bool FitFailed = false;    // the curve could not be fitted to the levels
};

// The plots of every composed peak of `cal`, in order. The curves are fitted to the levels
// again (as the calibration window does), so the file itself is not changed.
std::vector<TCurvePlot> CurvePlots(TCalData& cal);

// The caption over a plot: "NAME: linear, R² = 0.99987 (5 levels)".
std::string CurveCaption(const TCurvePlot& plot);

// Draws the plots in a grid filling `area`, at `dpi` (for font and line sizes).
void PaintCurvePlots(QPainter& p, const QRect& area, const std::vector<TCurvePlot>& plots, double dpi);

// The plots as a PNG image of `size` pixels, and as a one-page PDF (A4 landscape).
QByteArray CurvePlotsPng(const std::vector<TCurvePlot>& plots, QSize size);
QByteArray CurvePlotsPdf(const std::vector<TCurvePlot>& plots);

}  // namespace elx
