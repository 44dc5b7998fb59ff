/*
 * Builds one calibration plot for each composed peak of a calibration and paints the plots.
 * CurvePlots reads each peak's levels and refits its curve with TSpectrum::SetupFitter. It then
 * samples the amount over a range of responses and works out R² over the levels; CurveCaption
 * turns a plot into its title. PaintCurvePlots lays the plots out in a near-square grid, and
 * PaintPlot draws each one with axes, curve and level points. CurvePlotsPng and CurvePlotsPdf run
 * that painting into a PNG image or an A4 landscape PDF and return the bytes.
 */
#include "chromatogram/print/CalibrationPlot.h"

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chromatogram/CalData.h"
#include "chromatogram/Fitter.h"
#include "chromatogram/Spectrum.h"
#include "chromatogram/draw/ChromPainter.h"
#include "chromatogram/view/Plotting.h"
#include "core/VXObjFields.h"

namespace elx {

namespace {

// Record texts are Windows-1252; the picture writes UTF-8.
std::string Utf8(const std::string& s) {
  QStringDecoder decoder("windows-1252");
  // When the Windows-1252 decoder is not available, the bytes are read as Latin-1 instead.
  const QString text = decoder.isValid() ? decoder(QByteArrayView(s.data(), qsizetype(s.size())))
                                         : QString::fromLatin1(s.data(), qsizetype(s.size()));
  return text.toStdString();
}

const char* FitName(TCurveFitType t) {
  switch (t) {
    case TCurveFitType::cfNone: return "average response factor";
    case TCurveFitType::cfPointToPoint: return "point to point";
    case TCurveFitType::cfLinear: return "linear";
    case TCurveFitType::cfQuadratic: return "quadratic";
    case TCurveFitType::cfCubic: return "cubic";
  }
  // A value outside the listed fits gets an empty name.
  return "";
}

// The amount of a response along the composed peak's curve (amount = f(response)).
std::optional<double> AmountAt(TVXObj& peak, double r) {
  // Without a fitted curve the amount is the response divided by the peak's response factor, e.g.
  // 10 / 2 = 5; a factor of 0 gives no amount.
  if (Get(peak, TUCPRObj::CurveFitType) == TCurveFitType::cfNone) {
    const double factor = Get(peak, TUCPRObj::Response);
    if (factor == 0) return std::nullopt;
    return r / factor;
  }
  const double a = TSpectrum::EvaluateCurve(peak, r);
  // A non-finite amount from the curve is dropped, so that response leaves no curve point.
  if (!std::isfinite(a)) return std::nullopt;
  return a;
}

// Converts points (1/72 inch) to pixels at dpi, rounded and at least 1: 2.5 pt at 150 dpi is 5.2,
// so 5.
int Px(double points, double dpi) { return std::max(1, int(std::lround(points * dpi / 72.0))); }

// One plot in `cell` (painter coordinates).
void PaintPlot(QPainter& p, const QRect& cell, const TCurvePlot& plot, double dpi) {
  p.save();
  p.translate(cell.topLeft());
  const QFontMetrics fm = p.fontMetrics();
  const int W = fm.horizontalAdvance(QLatin1Char('M')), H = fm.height();
  // The caption over the plot, then the frame with room for labels and titles round it.
  p.setPen(Qt::black);
  p.drawText(QRect(0, 0, cell.width(), H + H / 2), Qt::AlignHCenter | Qt::AlignVCenter,
             QString::fromStdString(CurveCaption(plot)));
  // The frame leaves nine M widths on the left for the response labels and title, and three lines
  // on top for the caption. It ends 2 W short of the cell's right edge and 4 H short of its
  // bottom.
  const TPixelRect frame{9 * W, 3 * H, cell.width() - 2 * W, cell.height() - 4 * H};
  // A cell too small for a four-M by four-line frame shows only its caption; the restore keeps the
  // painter's save and restore paired.
  if (frame.Right - frame.Left < 4 * W || frame.Bottom - frame.Top < 4 * H) {
    p.restore();
    return;
  }
  // The view: the origin and every level and curve point, with some room above and right.
  double maxA = 0, maxR = 0, minA = 0, minR = 0;
  auto widen = [&](const std::pair<double, double>& pt) {
    maxA = std::max(maxA, pt.first);
    minA = std::min(minA, pt.first);
    maxR = std::max(maxR, pt.second);
    minR = std::min(minR, pt.second);
  };
  for (const auto& pt : plot.Levels) widen(pt);
  for (const auto& pt : plot.Curve) widen(pt);
  // A zero span is widened to 1, so the scale never divides by zero.
  if (maxA - minA <= 0) maxA = minA + 1;
  if (maxR - minR <= 0) maxR = minR + 1;
  // E.g. amounts up to 50 and responses up to 1000 give a view that reaches 52.5 and 1100.
  const TChromView view{minA, minR, maxA + 0.05 * (maxA - minA), maxR + 0.1 * (maxR - minR)};
  p.fillRect(QRect(QPoint(frame.Left, frame.Top), QPoint(frame.Right, frame.Bottom)), Qt::white);
  TPlotting axes;
  TQtTextMetrics metrics(p.font(), p.device());
  if (CreateAxisPlotting(axes, view, frame, metrics, {plot.AmountTitle, plot.ResponseTitle, true, true}))
    TChromPainter::DrawPlotting(p, axes, Qt::white);

  p.setClipRect(QRect(QPoint(frame.Left, frame.Top), QPoint(frame.Right, frame.Bottom)));
  p.setRenderHint(QPainter::Antialiasing, true);
  auto toPixel = [&](const std::pair<double, double>& pt) {
    int x, y;
    // Level points are rounded to whole pixels by ViewToScreen.
    ViewToScreen(view, pt.first, pt.second, frame, x, y);
    return QPoint(x, y);
  };
  // The curve on sub-pixel positions: rounded to whole pixels a straight line shows steps.
  auto toPoint = [&](const std::pair<double, double>& pt) {
    const double sx = view.MaxX != view.MinX ? view.MaxX - view.MinX : 1.0;
    const double sy = view.MaxY != view.MinY ? view.MaxY - view.MinY : 1.0;
    return QPointF(frame.Left + (pt.first - view.MinX) * (frame.Right - frame.Left + 1) / sx,
                   frame.Bottom + 1 - (pt.second - view.MinY) * (frame.Bottom - frame.Top + 1) / sy);
  };
  // A curve with fewer than two points is not drawn.
  if (plot.Curve.size() > 1) {
    QPolygonF line;
    for (const auto& pt : plot.Curve) line << toPoint(pt);
    QPen pen(TChromPainter::ToQColor(PaletteColor(1)), Px(1.0, dpi), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawPolyline(line);
  }
  const int radius = Px(2.5, dpi);
  p.setPen(QPen(Qt::black, Px(0.5, dpi)));
  p.setBrush(TChromPainter::ToQColor(PaletteColor(6)));
  // The level points are drawn after the curve, so they lie on top of it.
  for (const auto& pt : plot.Levels) p.drawEllipse(toPixel(pt), radius, radius);
  p.restore();
}

}  // namespace

std::vector<TCurvePlot> CurvePlots(TCalData& cal) {
  std::vector<TCurvePlot> plots;
  TUCPObj& peaks = cal.ComposedPeaks();
  for (int i = 0; i < peaks.Count(); ++i) {
    TVXObj& peak = *peaks.Child(i);
    // Only composed peak records become plots, and only their UCPLID children count as levels.
    if (peak.RecID() != UCPRID) continue;
    TCurvePlot plot;
    plot.Name = Utf8(Get(peak, TUCPRObj::PeakName));
    const TCurveFitType fit = Get(peak, TUCPRObj::CurveFitType);
    plot.FitName = FitName(fit);
    plot.AmountTitle = "amount";
    if (const std::string unit = Get(peak, TUCPRObj::AmountUnit); !unit.empty()) plot.AmountTitle += " [" + Utf8(unit) + "]";
    plot.ResponseTitle =
        Get(peak, TUCPRObj::ResponseBase) == TResponseBase::rbHeight ? "response (height)" : "response (area)";
    double maxR = 0;
    for (int k = 0; k < peak.Count(); ++k) {
      TVXObj& level = *peak.Child(k);
      if (level.RecID() != UCPLID) continue;
      plot.Levels.emplace_back(Get(level, TUCPLObj::Amount), Get(level, TUCPLObj::Response));
      maxR = std::max(maxR, double(Get(level, TUCPLObj::Response)));
    }
    // Fitted again, as "calibrate" reports it; a curve that cannot be fitted is not drawn.
    if (fit != TCurveFitType::cfNone && TSpectrum::SetupFitter(peak) != frOK) plot.FitFailed = true;
    if (!plot.FitFailed) {
      constexpr int kSteps = 200;
      // The curve covers responses from 0 to 5% past the largest level in 201 samples: a largest
      // response of 1000 gives 0 to 1050 in steps of 5.25. With no positive response it runs from
      // 0 to 1.
      const double top = maxR > 0 ? maxR * 1.05 : 1;
      for (int s = 0; s <= kSteps; ++s) {
        const double r = top * s / kSteps;
        if (const std::optional<double> a = AmountAt(peak, r)) plot.Curve.emplace_back(*a, r);
      }
      if (fit != TCurveFitType::cfNone) {
        std::vector<double> amounts, predicted;
        for (const auto& [a, r] : plot.Levels) {
          amounts.push_back(a);
          predicted.push_back(TSpectrum::EvaluateCurve(peak, r));
        }
        // R² compares each level's amount with the curve's amount at that level's response, and it
        // is kept only when defined.
        const TDetermination d = CoefficientOfDetermination({amounts, predicted});
        if (d.Defined) plot.R2 = d.R2;
      }
    }
    plots.push_back(std::move(plot));
  }
  return plots;
}

std::string CurveCaption(const TCurvePlot& plot) {
  // Example: "A: linear, R² = 0.99871 (5 levels)"; a failed fit shows ", not fitted" in place of
  // R².
  std::string text = plot.Name.empty() ? std::string("(unnamed)") : plot.Name;
  text += ": " + plot.FitName;
  if (plot.FitFailed) {
    text += ", not fitted";
  } else if (plot.R2) {
    char r2[40];
    std::snprintf(r2, sizeof r2, ", R² = %.5f", *plot.R2);
    text += r2;
  }
  text += " (" + std::to_string(plot.Levels.size()) + (plot.Levels.size() == 1 ? " level)" : " levels)");
  return text;
}

void PaintCurvePlots(QPainter& p, const QRect& area, const std::vector<TCurvePlot>& plots, double dpi) {
  p.fillRect(area, Qt::white);
  if (plots.empty()) return;
  const int n = int(plots.size());
  // The grid has the ceiling of √n columns and as many rows as needed: 5 plots give 3 columns and
  // 2 rows, and the last cell stays empty.
  const int cols = int(std::ceil(std::sqrt(double(n))));
  const int rows = (n + cols - 1) / cols;
  QFont font = p.font();
  // Text is 9 pt at the target's resolution and never below 8 pixels.
  font.setPixelSize(std::max(8, Px(9, dpi)));
  p.setFont(font);
  // Cells are whole pixels; whatever the integer division leaves at the right and bottom stays
  // white.
  const int w = area.width() / cols, h = area.height() / rows;
  for (int i = 0; i < n; ++i)
    PaintPlot(p, QRect(area.left() + (i % cols) * w, area.top() + (i / cols) * h, w, h), plots[size_t(i)], dpi);
}

QByteArray CurvePlotsPng(const std::vector<TCurvePlot>& plots, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    const double dpi = 150;
    PaintCurvePlots(p, image.rect(), plots, dpi);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // If encoding fails, an empty array is returned.
  if (!image.save(&buffer, "PNG")) return {};
  return bytes;
}

QByteArray CurvePlotsPdf(const std::vector<TCurvePlot>& plots) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter pdf(&buffer);
    constexpr int kDpi = 300;
    pdf.setResolution(kDpi);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12),
                                  QPageLayout::Millimeter));
    QPainter p(&pdf);
    // If painting cannot start on the writer, the result is empty.
    if (!p.isActive()) return {};
    PaintCurvePlots(p, QRect(0, 0, pdf.width(), pdf.height()), plots, kDpi);
  }
  return bytes;
}

}  // namespace elx
