#include "chromatogram/view/Plotting.h"

#include <algorithm>
#include <cmath>

#include "core/NumText.h"
#include "core/Services.h"

namespace elx {

void TPlotting::Clear() {
  FRecords.clear();
  Rewind();
}

void TPlotting::Rewind() {
  FCursor = 0;
  FPenX = FPenY = 0;
}

bool TPlotting::Next(TPlotRecord& r) {
  if (FCursor >= FRecords.size()) return false;
  r = FRecords[FCursor++];
  if (r.Kind == pkMoveTo || r.Kind == pkLineTo) {
    FPenX = r.X;
    FPenY = r.Y;
  }
  return true;
}

void DecimalSplit(double v, double& m, int& e) {
  if (v == 0 || !std::isfinite(v)) {
    m = v == 0 ? 0 : v;
    e = 0;
    return;
  }
  e = int(std::floor(std::log10(std::fabs(v))));
  m = v / std::pow(10.0, e);
  // log10 may land one off near powers of ten.
  if (std::fabs(m) >= 10) {
    m /= 10;
    ++e;
  } else if (std::fabs(m) < 1) {
    m *= 10;
    --e;
  }
}

double RoundUserPars(double first, double span, int& count, double& step) {
  if (count < 3 || count > 100) count = 10;
  double m, m1;
  int e, e1;
  DecimalSplit(span / count, m, e);
  DecimalSplit(first, m1, e1);
  double n;
  const double am = std::fabs(m);
  if (am <= 1.2)
    n = 1;
  else if (am <= 2.4)
    n = 2;
  else if (am <= 6)
    n = 5;
  else {
    n = 1;
    ++e;
  }
  const double unit = std::pow(10.0, e);
  step = n * unit;
  double tick = unit * std::trunc(m1 * std::pow(10.0, e1 - e)) - step;
  if (step > 0 && std::isfinite(tick) && std::isfinite(first)) {
    // Whole steps, counted rather than added up, so that the ticks stay on the grid.
    const double k = std::ceil((first - tick) / step - 1e-9);
    if (k > 0) tick += k * step;
    while (tick < first - step * 1e-9) tick += step;
  }
  count = int(std::nearbyint((span - (tick - first)) / step));
  LogLine("RoundUserPars: UsrFrstSec:" + FloatToStr(tick) + " ViewSize:" + FloatToStr(span) +
          " -> SecSize:" + FloatToStr(step) + " SecCnt:" + std::to_string(count));
  return tick;
}

std::string CommonSignalUnit(const std::vector<std::string>& lineNames) {
  std::string common;
  for (const std::string& name : lineNames) {
    std::string_view n = name;
    while (!n.empty() && n.back() == ' ') n.remove_suffix(1);
    if (n.size() < 3 || (n.back() != ')' && n.back() != ']')) return {};
    const size_t open = n.find_last_of(n.back() == ')' ? '(' : '[');
    if (open == std::string_view::npos || open + 2 > n.size() - 1) return {};
    const std::string unit(n.substr(open + 1, n.size() - open - 2));
    if (!common.empty() && unit != common) return {};
    common = unit;
  }
  return common;
}

int ViewToScreen(const TChromView& v, double x, double y, const TPixelRect& r, int& px, int& py) {
  const double spanX = v.MaxX - v.MinX, spanY = v.MaxY - v.MinY;
  const double sx = spanX != 0 ? spanX : 1, sy = spanY != 0 ? spanY : 1;
  auto toInt = [](double d) {
    if (!std::isfinite(d)) return 0;
    return int(std::clamp(std::nearbyint(d), -1e9, 1e9));
  };
  px = r.Left + toInt((x - v.MinX) * (r.Right - r.Left + 1) / sx);
  if (y > v.MaxY)
    py = r.Top;
  else if (y < v.MinY)
    py = r.Bottom;
  else
    py = r.Bottom + 1 - toInt((y - v.MinY) * (r.Bottom - r.Top + 1) / sy);
  int code = 0;
  if (x > v.MaxX) code |= 1;
  if (x < v.MinX) code |= 2;
  if (code) {
    if (y > v.MaxY) code |= 4;
    if (y < v.MinY) code |= 8;
  }
  return code;
}

namespace {

int ExponentOf(double v) {
  double m;
  int e;
  DecimalSplit(v, m, e);
  return e;
}

// A label in fixed notation with `precision` significant places; one that comes out in
// exponent form drops its exponent digits.
std::string Label(double v, int decimals, int precision, bool dropExponent) {
  std::string s = FloatToStrFixed(v, decimals, precision);
  if (dropExponent && s.find('E') != std::string::npos && s.size() > 4) s.resize(s.size() - 4);
  return s;
}


// Ticks from `first` while not beyond `last`, computed from their number so that they stay on
// the grid; a tick a rounding error past the end still counts.
template <class F>
void ForTicks(double first, double step, double last, F f) {
  const double eps = step * 1e-6;
  for (int i = 0; i < 10000; ++i) {
    const double t = first + i * step;
    if (t > last + eps) break;
    f(std::fabs(t) < eps ? 0.0 : t);
  }
}

}  // namespace

std::string ScaleCaption(int e) {
  static constexpr const char* kSuperscripts[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
  std::string text = "×10";
  if (e < 0) text += "⁻";
  for (char c : std::to_string(e < 0 ? -static_cast<long>(e) : static_cast<long>(e))) text += kSuperscripts[c - '0'];
  return text;
}

bool CreateAxisPlotting(TPlotting& list, const TChromView& view, const TPixelRect& frame, ITextMetrics& metrics,
                        const TAxisTitles& titles) {
  list.Clear();
  const int th = metrics.TextHeight();
  const double spanX = view.MaxX - view.MinX, spanY = view.MaxY - view.MinY;
  int countX = 10, countY = 10;
  double stepX = 0, stepY = 0, firstX = 0, firstY = 0;
  if (spanX > 0 && spanY > 0) {
    firstX = RoundUserPars(view.MinX, spanX, countX, stepX);
    firstY = RoundUserPars(view.MinY, spanY, countY, stepY);
  }
  if (!(spanX > 0) || !(spanY > 0) || !(stepX > 0) || !(stepY > 0) || !std::isfinite(spanX) || !std::isfinite(spanY)) {
    Ask(TPromptKind::Error, Tr("Incorrect graph. parameters (in CreateAxisPlotting)"));
    return false;
  }

  // The frame.
  list.MoveTo(frame.Left, frame.Top);
  list.LineTo(frame.Right, frame.Top);
  list.LineTo(frame.Right, frame.Bottom);
  list.LineTo(frame.Left, frame.Bottom);
  list.LineTo(frame.Left, frame.Top);

  const int tick = std::max(2, th * 40 / 100);  // tick length: 40 % of the text height
  const int gap = std::max(1, th / 5);

  // X axis, values in minutes.
  {
    int ex = ExponentOf(view.MaxX);
    if (ex >= -3 && ex <= 3) ex = 0;
    const int stepExp = ExponentOf(stepX);
    const int decimals = std::clamp(stepExp < 0 ? -stepExp : 0, 0, 3);
    const double scale = std::pow(10.0, ex);
    const int labelTop = frame.Bottom + tick + gap;
    // The scale caption (and the title, when it does not go below) sits at the right end of the
    // label row; labels keep clear of it.
    std::string caption;
    if (ex != 0) caption = ScaleCaption(ex);
    if (!titles.X.empty() && !titles.XBelow) caption += (caption.empty() ? "" : " ") + titles.X;
    int captionLeft = frame.Right + 1;
    if (!caption.empty()) captionLeft = frame.Right - metrics.TextWidth(caption);
    bool any = false;
    int prevRight = 0;
    ForTicks(firstX, stepX, view.MaxX, [&](double t) {
      int px, py;
      ViewToScreen(view, t, view.MinY, frame, px, py);
      list.MoveTo(px, frame.Bottom);
      list.LineTo(px, frame.Bottom + tick);
      const std::string text = Label(t / scale, decimals, 6, true);
      const int w = metrics.TextWidth(text);
      int lx = px - w / 2;
      lx = std::max(frame.Left, std::min(lx, frame.Right - w));
      if (any && (lx <= prevRight + gap || lx + w >= captionLeft)) return;
      list.TextOut(lx, labelTop, text);
      prevRight = lx + w;
      any = true;
    });
    if (!caption.empty()) list.TextOut(captionLeft, labelTop, caption);
    if (!titles.X.empty() && titles.XBelow) {
      const int w = metrics.TextWidth(titles.X);
      list.TextOut((frame.Left + frame.Right - w) / 2, labelTop + th + gap, titles.X);
    }
  }

  // Y axis.
  {
    int ey = ExponentOf(view.MaxY);
    if (ey >= -5 && ey <= 1) ey = 0;
    // Scaled labels (a scale caption) take their decimals from the scaled step, so that they
    // show the precision the step has ("1.20 ×10²", not "1.20000").
    const int stepExp = ExponentOf(stepY) - ey;
    const int decimals = titles.YStepDecimals ? std::clamp(-stepExp, 0, 5)
                         : stepExp < 0        ? std::clamp(-stepExp, 2, 5)
                                              : (ey != 0 ? 0 : 5);
    const double scale = std::pow(10.0, ey);
    // The scale caption stands above the labels, clear of the top one; labels keep clear of it.
    const std::string caption = ey != 0 ? ScaleCaption(ey) : std::string();
    const int captionTop = std::max(0, frame.Top - th - th / 2 - gap);
    const int labelsFrom = caption.empty() ? frame.Top - th : captionTop + th + gap;
    bool any = false;
    int prevTop = 0;
    int labelsLeft = frame.Left - tick;
    ForTicks(firstY, stepY, view.MaxY, [&](double t) {
      int px, py;
      ViewToScreen(view, view.MinX, t, frame, px, py);
      list.MoveTo(frame.Left - tick, py);
      list.LineTo(frame.Left, py);
      const std::string text = Label(t / scale, decimals, 7, false);
      const int w = metrics.TextWidth(text);
      const int top = py - th / 2;
      if (any && top + th + gap > prevTop) return;
      if (top < labelsFrom) return;
      list.TextOut(frame.Left - tick - gap - w, top, text);
      labelsLeft = std::min(labelsLeft, frame.Left - tick - gap - w);
      prevTop = top;
      any = true;
    });
    if (!caption.empty()) list.TextOut(std::max(0, frame.Left - tick - gap - metrics.TextWidth(caption)), captionTop, caption);
    if (!titles.Y.empty()) {
      // Turned, reading upwards, left of the labels (the canvas's left edge at the most), centred
      // on the frame.
      const int w = metrics.TextWidth(titles.Y);
      list.TextOut(std::max(0, labelsLeft - gap - th), std::max(frame.Top + w, (frame.Top + frame.Bottom + w) / 2),
                   titles.Y, 90);
    }
  }
  return true;
}

}  // namespace elx
