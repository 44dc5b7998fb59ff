/*
 * Paints the chromatogram picture layer by layer into any QPainter. Paint calls BeginPaint and
 * then runs the clear, data, axes, peaks, baseline and header layers in that order, each only when
 * its option is on. The first layer to run after BeginPaint fills the plot white through
 * EnsureCleared and the shared FCleared flag, so BeginPaint must come before the layers of each
 * new paint. Data lines are read into the owner's per-line caches and drawn from there, and
 * PaintCachedData redraws those caches without reading points. Line colours are indexed over every
 * line of every document in list order; overlay colours are indexed by document.
 */
#include "chromatogram/draw/ChromPainter.h"

#include <QStringDecoder>
#include <QPainterPath>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chromatogram/view/LabelPlacement.h"
#include "core/NumText.h"
#include "core/Services.h"
#include "core/VXRecDesc.h"

namespace elx {

namespace {

// Qt's raster engine may return with the upper halves of the wide vector registers in use. The
// scalar floating-point loop that refills a cache then pays a transition penalty on every
// instruction (three times slower here); clearing them first avoids it.
void ClearUpperVectorState() {
#if defined(__x86_64__)
  // The CPU check runs once, on the first call, and is kept in a static; on other architectures
  // the function does nothing.
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) __asm__ volatile("vzeroupper" ::: "memory");
#endif
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A file name ending in ".vxt", in any letter case, marks a template; a name shorter than four
// characters never does.
bool IsTemplate(const TAcqData& doc) {
  const std::string& name = doc.FileName();
  return name.size() >= 4 && UpperCase(name.substr(name.size() - 4)) == ".VXT";
}

// The whole days give the date through CivilFromDays and the fraction gives the time of day, e.g.
// a fraction of 0.75 is 64800 s, which prints as 18:00:00.
std::string DateTimeText(double days) {
  const double whole = std::floor(days);
  int y, m, d;
  CivilFromDays(int64_t(whole), y, m, d);
  int secs = int(std::nearbyint((days - whole) * 86400));
  // A fraction just under one day rounds to 86400 s; the clamp keeps it at 23:59:59 of the same
  // date instead of writing 24:00:00.
  if (secs >= 86400) secs = 86399;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, secs / 3600, secs / 60 % 60, secs % 60);
  return buf;
}

QPen Pen(const QColor& c, int width, Qt::PenStyle style = Qt::SolidLine) {
  QPen pen(c, width, style, Qt::FlatCap, Qt::MiterJoin);
  // A pen of one pixel is cosmetic, so it stays one device pixel wide under any transform; wider
  // pens scale with the painter.
  pen.setCosmetic(width <= 1);
  return pen;
}

// Keeps the painter's state for the life of a layer.
class TSave {
 public:
  // The restore in the destructor also runs on early returns and `continue`, which PaintData
  // relies on when it changes the font for a template.
  explicit TSave(QPainter& p) : FP(p) { p.save(); }
  ~TSave() { FP.restore(); }

 private:
  QPainter& FP;
};

}  // namespace

TChromPaintOptions PaintOptionsFrom(const TAcqData& doc) {
  TChromPaintOptions o;
  // The six view settings are taken only when the view has a VXVOID child; otherwise the defaults
  // stand.
  if (const TVXObj* vo = doc.View().FindChild(VXVOID)) {
    o.ShowData = Get(*vo, TVXVOObj::ShowData);
    o.ShowAxis = Get(*vo, TVXVOObj::ShowAxis);
    o.ShowPeaks = Get(*vo, TVXVOObj::ShowPeaks);
    o.ShowBaseline = Get(*vo, TVXVOObj::ShowBaseline);
    o.ShowHeader = Get(*vo, TVXVOObj::ShowHeader);
    o.PointCircleRadius = Get(*vo, TVXVOObj::PointCircleRadius);
  }
  return o;
}

int TracePenWidth(const TChromPaintOptions& o, double deviceDpi) {
  if (!o.Printing) return 1;
  // A PrintDpi of 0 or below falls back to the device's resolution.
  const double dpi = o.PrintDpi > 0 ? o.PrintDpi : deviceDpi;
  constexpr double kTracePoints = 0.6;
  // Example: printing at 300 dpi gives 0.6 × 300 / 72 = 2.5, which rounds up to 3 pixels; at 96
  // dpi 0.8 rounds up to 1.
  return std::max(1, int(std::ceil(kTracePoints * dpi / 72.0)));
}

int TQtTextMetrics::TextWidth(std::string_view text) {
  return FMetrics.horizontalAdvance(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

void TChromPainter::PaintBackground(QPainter& p, const QRect& area, bool printing) {
  p.fillRect(area, printing ? QColor(Qt::white) : ButtonFace());
}

void TChromPainter::DrawText(QPainter& p, int x, int y, const QString& text, int angle) {
  const QFontMetrics fm = p.fontMetrics();
  // Text is placed by its top edge: the baseline lies one ascent below y.
  if (angle == 0) {
    p.drawText(QPoint(x, y + fm.ascent()), text);
    return;
  }
  // The painter is moved to (x, y) and rotated by minus the angle, so 90 reads upwards; keep
  // restores the transform when it goes out of scope.
  TSave keep(p);
  p.translate(x, y);
  p.rotate(-angle);
  p.drawText(QPoint(0, fm.ascent()), text);
}

void TChromPainter::Paint(QPainter& p, const std::vector<TAcqData*>& docs, const TChromView& view,
                          const TPixelRect& frame, const TChromPaintOptions& o) {
  // With no documents nothing is drawn, not even the cleared plot.
  if (docs.empty()) return;
  BeginPaint();
  PaintClear(p, frame, o);
  if (o.ShowData) PaintData(p, docs, frame, o);
  if (o.ShowAxis) {
    // The signal's unit, where the options do not give it, from the names of the lines shown.
    TChromPaintOptions axes = o;
    if (axes.SignalUnit.empty()) {
      std::vector<std::string> names;
      for (TAcqData* doc : docs)
        for (int l = 0; l < doc->LineCount(); ++l) {
          const TVXADRc& rc = doc->LineRc(l);
          // Only lines that are shown count towards the unit.
          if (!(rc.View && Get(*rc.View, TUDVRObj::Hidden))) names.push_back(doc->LineName(l));
        }
      // Record texts are Windows-1252; the titles are UTF-8.
      const std::string unit = CommonSignalUnit(names);
      QStringDecoder decoder("windows-1252");
      axes.SignalUnit = QString(decoder(QByteArray::fromStdString(unit))).toStdString();
    }
    PaintAxes(p, view, frame, axes);
  }
  if (o.ShowPeaks) PaintPeaks(p, docs, frame, o);
  if (o.ShowBaseline) PaintBaseline(p, docs, frame, o);
  // The header is drawn from the first, active document and never in a report picture.
  if (o.ShowHeader && !o.Report) PaintHeader(p, *docs.front(), frame, o);
}

void TChromPainter::EnsureCleared(QPainter& p, const TPixelRect& frame, const TChromPaintOptions& o) {
  // FCleared is set by the first layer that runs after BeginPaint, so later layers skip the fill,
  // except while a command runs, when each layer clears again.
  if (FCleared && !o.CommandRunning) return;
  FCleared = true;
  // Inside the frame, its left and top lines excluded.
  p.fillRect(QRect(QPoint(frame.Left + 1, frame.Top + 1), QPoint(frame.Right, frame.Bottom)), Qt::white);
}

void TChromPainter::PaintClear(QPainter& p, const TPixelRect& frame, const TChromPaintOptions& o) {
  EnsureCleared(p, frame, o);
  // Only the window of a new acquisition gets the channel name and caption.
  if (!o.NewAcquisition) return;
  TSave keep(p);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  const QFontMetrics fm = p.fontMetrics();
  const int width = frame.Right - frame.Left;
  int y = frame.Top + fm.height() / 2;
  const QString name = Q(o.ChannelName);
  const int w = fm.horizontalAdvance(name);
  // The name is centred, and it is left out when it is empty or at least as wide as the plot; e.g.
  // a plot 400 wide and a name 100 wide give x = Left + 150.
  if (!name.isEmpty() && w < width) {
    p.setPen(ToQColor(ColorFromRef(o.ChannelColor)));
    DrawText(p, frame.Left + (width - w) / 2, y, name, 0);
  }
  if (o.CommandRunning && !o.Caption.empty()) {
    y += fm.height();
    const QString caption = Q(o.Caption);
    const int cw = fm.horizontalAdvance(caption);
    p.setPen(Qt::black);
    // A caption wider than the plot starts at the frame's left edge instead of left of it.
    DrawText(p, std::max(frame.Left, frame.Left + (width - cw) / 2), y, caption, 0);
  }
}

void TChromPainter::DrawLine(QPainter& p, const TScrBuf& buf, const QColor& colour, const TChromPaintOptions& o) {
  const std::vector<TPolyVertex> v = PolylineVertices(buf.Points());
  if (v.empty()) return;
  const int width = TracePenWidth(o, p.device() ? p.device()->logicalDpiY() : 96);
  QPen pen = Pen(colour, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  // Antialiasing is on only for printed widths above one pixel, so a one-pixel screen trace stays
  // sharp.
  p.setRenderHint(QPainter::Antialiasing, width > 1);
  QPolygon poly;
  poly.reserve(qsizetype(v.size()));
  for (const TPolyVertex& pt : v) {
    // A vertex with its Move flag set ends the run gathered so far, so gaps in the data stay gaps.
    if (pt.Move && !poly.isEmpty()) {
      p.drawPolyline(poly);
      poly.clear();
    }
    poly << QPoint(pt.X, pt.Y);
  }
  // A last run of a single vertex is drawn as a point so that it still shows.
  if (poly.size() == 1)
    p.drawPoint(poly.front());
  else
    p.drawPolyline(poly);
  if (o.PointCircleRadius > 0) {
    const int r = o.PointCircleRadius;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    // Every vertex gets an unfilled circle drawn over the trace.
    for (const TPolyVertex& pt : v) p.drawEllipse(QPoint(pt.X, pt.Y), r, r);
  }
}

std::vector<QColor> TChromPainter::LineColours(const std::vector<TAcqData*>& docs) {
  // The list has one stored colour per line of every document, templates and hidden lines
  // included, so it lines up with the running colour index in PaintData and PaintCachedData.
  std::vector<int32_t> stored;
  for (TAcqData* doc : docs)
    for (int l = 0; l < doc->LineCount(); ++l) stored.push_back(Get(*doc->LineRc(l).Line, TVXADObj::Color));
  std::vector<QColor> out;
  for (const TRgb& c : LineColors(stored)) out.push_back(ToQColor(c));
  return out;
}

void TChromPainter::PaintData(QPainter& p, const std::vector<TAcqData*>& docs, const TPixelRect& frame,
                              const TChromPaintOptions& o) {
  EnsureCleared(p, frame, o);
  TSave keep(p);
  p.setClipRect(QRect(QPoint(frame.Left, frame.Top), QPoint(frame.Right, frame.Bottom)));
  // The target's identity is passed to RefillLine along with each line's cache.
  const uintptr_t canvas = CanvasId(p);
  const std::vector<QColor> colours = LineColours(docs);
  size_t colour = 0;
  for (TAcqData* doc : docs) {
    if (IsTemplate(*doc)) {
      // A template still uses up its lines' colours, so the documents after it keep theirs; it
      // shows only the word centred in a 24-pixel font and draws no data.
      colour += size_t(doc->LineCount());
      TSave keepFont(p);
      QFont f = p.font();
      f.setPixelSize(24);
      p.setFont(f);
      p.setPen(Qt::black);
      p.setRenderHint(QPainter::TextAntialiasing, true);
      p.drawText(QRect(QPoint(frame.Left, frame.Top), QPoint(frame.Right, frame.Bottom)), Qt::AlignCenter,
                 QStringLiteral("Template"));
      continue;
    }
    for (int l = 0; l < doc->LineCount(); ++l, ++colour) {
      const TVXADRc& rc = doc->LineRc(l);
      // A hidden line is skipped, but the loop header still advances the colour index.
      if (rc.View && Get(*rc.View, TUDVRObj::Hidden)) continue;
      TScrBuf& buf = FCaches.Buffer(doc, l);
      // This is called just before the point loop of RefillLine, after any Qt drawing of the
      // previous line.
      ClearUpperVectorState();
      RefillLine(buf, *doc, l, canvas, frame);
      DrawLine(p, buf, colours[colour], o);
    }
  }
}

void TChromPainter::PaintCachedData(QPainter& p, const std::vector<TAcqData*>& docs, const TPixelRect& frame,
                                    const TChromPaintOptions& o) {
  // Unlike the other layers this one never clears: it draws the caches over whatever is already
  // painted.
  TSave keep(p);
  p.setClipRect(QRect(QPoint(frame.Left, frame.Top), QPoint(frame.Right, frame.Bottom)));
  const std::vector<QColor> colours = LineColours(docs);
  size_t colour = 0;
  for (TAcqData* doc : docs) {
    if (IsTemplate(*doc)) {
      colour += size_t(doc->LineCount());
      continue;
    }
    for (int l = 0; l < doc->LineCount(); ++l, ++colour) {
      const TVXADRc& rc = doc->LineRc(l);
      if (rc.View && Get(*rc.View, TUDVRObj::Hidden)) continue;
      // A line that has no cache yet is skipped.
      if (const TScrBuf* buf = FCaches.Find(doc, l)) DrawLine(p, *buf, colours[colour], o);
    }
  }
}

void TChromPainter::PaintAxes(QPainter& p, const TChromView& view, const TPixelRect& frame, const TChromPaintOptions& o) {
  EnsureCleared(p, frame, o);
  TQtTextMetrics metrics(p.font(), p.device());
  TAxisTitles titles;
  if (o.AxisTitles) {
    titles.X = "time [min]";
    // E.g. the unit "mV" gives "signal [mV]"; an empty unit gives just "signal".
    titles.Y = o.SignalUnit.empty() ? "signal" : "signal [" + o.SignalUnit + "]";
    titles.XBelow = o.Printing;
  }
  // When the builder fails, no axes are drawn.
  if (!CreateAxisPlotting(FAxes, view, frame, metrics, titles)) return;
  // Axis texts get the same background as the area round the plot: white on paper, button face on
  // the screen.
  DrawPlotting(p, FAxes, o.Printing ? QColor(Qt::white) : ButtonFace());
}

void TChromPainter::DrawPlotting(QPainter& p, TPlotting& list, const QColor& textBack) {
  TSave keep(p);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  const QPen line = Pen(QColor(64, 64, 64), 1);
  const QFontMetrics fm = p.fontMetrics();
  list.Rewind();
  TPlotRecord r;
  while (true) {
    // The pen position is read before Next moves it, so a line record runs from the previous
    // position to its own point.
    const int penX = list.PenX(), penY = list.PenY();
    if (!list.Next(r)) break;
    if (r.Kind == pkLineTo) {
      p.setPen(line);
      p.drawLine(penX, penY, r.X, r.Y);
    } else if (r.Kind == pkText) {
      const QString text = Q(r.Text);
      const int w = fm.horizontalAdvance(text), h = fm.height();
      // The box under turned text stands upwards from (X, Y). It is as wide as the text is high
      // and as tall as the text is long, which is the area DrawText covers at 90 degrees.
      const QRect box = r.Angle == 0 ? QRect(r.X, r.Y, w, h) : QRect(r.X, r.Y - w, h, w);
      p.fillRect(box, textBack);
      p.setPen(Qt::black);
      DrawText(p, r.X, r.Y, text, r.Angle);
    }
  }
}

void TChromPainter::PaintPeaks(QPainter& p, const std::vector<TAcqData*>& docs, const TPixelRect& frame,
                               const TChromPaintOptions& o) {
  EnsureCleared(p, frame, o);
  TSave keep(p);
  p.setClipRect(QRect(QPoint(frame.Left, frame.Top), QPoint(frame.Right, frame.Bottom)));
  // End marks are 8 pixels on the screen; when printing they are a ninetieth of the plot width,
  // e.g. 10 for 900 pixels.
  const int mark = o.Printing ? std::max(1, (frame.Right - frame.Left) / 90) : 8;
  struct TPeakLabel {
    QString Text;
    QColor Colour;
    int ApexY = 0;
    TLabelWish Wish;
  };
  std::vector<TPeakLabel> labels;
  // W, the width of an "M", scales the label gaps and offsets to the font.
  const int W = p.fontMetrics().horizontalAdvance(QLatin1Char('M'));
  const QFontMetrics fm = p.fontMetrics();
  for (size_t di = 0; di < docs.size(); ++di) {
    TAcqData& doc = *docs[di];
    if (IsTemplate(doc)) continue;
    TVXObj& list = doc.Peaks();
    for (int i = 0; i < list.Count(); ++i) {
      const TVXObj& pk = *list.Child(i);
      if (pk.RecID() != VXPRID) continue;
      const bool selected = pk.HasFlags(rfSelected);
      const QColor colour = ToQColor(OverlayColor(int(di), selected));
      // A selected peak gets a two-pixel pen on the screen only.
      const int width = selected && !o.Printing ? 2 : 1;
      p.setRenderHint(QPainter::Antialiasing, false);
      // End markers: from the signal to `mark` pixels beyond the baseline, away from the signal,
      // ending in a flag that points into the peak.
      auto marker = [&](float x, float y, float baseY, int into) {
        int px, py, bx, by;
        // Only a signal point for which ToScreen returns 0 gets a marker; the baseline point's
        // code is not checked.
        if (doc.ToScreen(TChromPoint{x, y}, frame, px, py) != 0) return;
        doc.ToScreen(TChromPoint{x, baseY}, frame, bx, by);
        const int away = py <= by ? 1 : -1;  // pixel rows grow downwards
        const int end = by + away * mark;
        p.setPen(Pen(colour, width));
        p.drawLine(px, py, px, end);
        QPolygon flag;
        // Example: px 100, a signal at py 150 above a baseline at by 200, and mark 8 give away 1
        // and end 208. The flag is (100,208), (108,204), (100,200): it points right at the start
        // (into +1) and left at the end.
        flag << QPoint(px, end) << QPoint(px + into * mark, end - away * mark / 2) << QPoint(px, end - away * mark);
        p.setBrush(colour);
        p.setPen(Pen(colour, 1));
        p.drawPolygon(flag);
        p.setBrush(Qt::NoBrush);
      };
      marker(Get(pk, TVXPRObj::X1), Get(pk, TVXPRObj::Y1), Get(pk, TVXPRObj::BaseY1), +1);
      marker(Get(pk, TVXPRObj::X2), Get(pk, TVXPRObj::Y2), Get(pk, TVXPRObj::BaseY2), -1);
      // The label over the apex, turned to read upwards, at the top of the plot; placed with
      // the others below.
      int ax, ay;
      const float apex = Get(pk, TVXPRObj::X);
      // A peak gets a label only when ToScreen returns 0 for its apex at its height.
      if (doc.ToScreen(TChromPoint{apex, Get(pk, TVXPRObj::Height)}, frame, ax, ay) == 0) {
        TPeakLabel label;
        // The text is the peak name followed by the apex X divided by 60, with two decimals.
        label.Text = Q(Get(pk, TVXPRObj::PeakName) + " " + FloatToStrFixed(apex / 60.0, 2, 15));
        label.Colour = colour;
        // The height is counted from the baseline: the top of the peak is that much above it.
        const double x1 = Get(pk, TVXPRObj::X1), x2 = Get(pk, TVXPRObj::X2);
        const double b1 = Get(pk, TVXPRObj::BaseY1), b2 = Get(pk, TVXPRObj::BaseY2);
        // This interpolates the baseline under the apex between the end points: x1 10, x2 30, b1
        // 100, b2 200 and apex 15 give 125. When x2 is not past x1, b1 is used.
        const double base = x2 > x1 ? b1 + (b2 - b1) * (apex - x1) / (x2 - x1) : b1;
        int tx = ax;
        // tx takes the x output so that ax keeps the apex column; only ay changes, to the row of
        // the height plus the baseline.
        doc.ToScreen(TChromPoint{apex, float(Get(pk, TVXPRObj::Height) + base)}, frame, tx, ay);
        label.ApexY = ay;
        const int len = fm.horizontalAdvance(label.Text);
        // The turned label's box is one line high in width and the text's length in height. It is
        // centred on the apex column and stands a quarter M below the frame's top.
        label.Wish.Box = {ax - fm.height() / 2, frame.Top + W / 4, fm.height(), len};
        // A peak that reaches into its label would be written over: the label stands beside
        // its apex instead.
        if (label.Wish.Box.Bottom() > ay - W / 4) label.Wish.Box.Left = ax + W / 3;
        // It may move down as far as just above its apex; where it wants to stand it always may.
        label.Wish.LowestBottom = std::max(label.Wish.Box.Bottom(), ay - W / 2);
        labels.push_back(std::move(label));
      }
    }
  }
  // Labels that would overprint each other or the header are moved down or left out; the
  // labels of the taller peaks are placed first.
  std::stable_sort(labels.begin(), labels.end(), [](const TPeakLabel& a, const TPeakLabel& b) { return a.ApexY < b.ApexY; });
  TLabelPlacementInput placement;
  placement.Gap = std::max(1, W / 4);
  for (const TPeakLabel& l : labels) placement.Labels.push_back(l.Wish);
  const QRect header = HeaderBox(p, *docs.front(), frame, o);
  // The header's box is given as an area that no label may cover; it is left out when empty.
  if (!header.isEmpty()) placement.Keep.push_back({header.left(), header.top(), header.width(), header.height()});
  const std::vector<std::optional<TLabelBox>> placed = PlaceLabels(placement);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  for (size_t i = 0; i < labels.size(); ++i) {
    // A label for which PlaceLabels returned nothing is not drawn.
    if (!placed[i]) continue;
    p.setPen(labels[i].Colour);
    DrawText(p, placed[i]->Left, placed[i]->Bottom(), labels[i].Text, 90);
  }
}

QRect TChromPainter::HeaderBox(QPainter& p, const TAcqData& doc, const TPixelRect& frame, const TChromPaintOptions& o) {
  // This is the same condition Paint uses to draw the header, so labels avoid only a header that
  // is actually drawn.
  if (!o.ShowHeader || o.Report) return {};
  const QFontMetrics fm = p.fontMetrics();
  const int W = fm.horizontalAdvance(QLatin1Char('M')), H = fm.height();
  // The first line's date and time have a fixed width: any date measures as this one.
  const int first = fm.horizontalAdvance(Q(DateTimeText(0) + " " + Get(doc.Sample(), TVXAObj::SampleName)));
  const int second = fm.horizontalAdvance(Q(Get(doc.Sample(), TVXAObj::SampleDesc)));
  const int x = frame.Left + H / 4, y = frame.Top + W;
  // The positions mirror PaintHeader. The second line starts H + H/4 below the first, so the two
  // lines take 2H + H/4, and half an M is added to the width.
  return QRect(x, y, std::max(first, second) + W / 2, 2 * H + H / 4);
}

void TChromPainter::PaintBaseline(QPainter& p, const std::vector<TAcqData*>& docs, const TPixelRect& frame,
                                  const TChromPaintOptions& o) {
  EnsureCleared(p, frame, o);
  TSave keep(p);
  p.setClipRect(QRect(QPoint(frame.Left, frame.Top), QPoint(frame.Right, frame.Bottom)));
  // Printed end circles have a radius of a hundred and eightieth of the plot width, at least 1.
  const int printRadius = std::max(1, (frame.Right - frame.Left) / 180);
  for (size_t di = 0; di < docs.size(); ++di) {
    TAcqData& doc = *docs[di];
    if (IsTemplate(doc)) continue;
    TVXObj& list = doc.Baseline();
    for (int i = 0; i < list.Count(); ++i) {
      const TVXObj& seg = *list.Child(i);
      if (seg.RecID() != VXBRID) continue;
      const bool selected = seg.HasFlags(rfSelected);
      const QColor colour = ToQColor(OverlayColor(int(di), selected));
      // On the screen the radius is 4, or 4*4/3 = 5 in integer arithmetic when the segment is
      // selected.
      const int radius = o.Printing ? printRadius : (selected ? 4 * 4 / 3 : 4);
      int x1, y1, x2, y2;
      const int c1 = doc.ToScreen(TChromPoint{Get(seg, TVXBRObj::X1), Get(seg, TVXBRObj::Y1)}, frame, x1, y1);
      const int c2 = doc.ToScreen(TChromPoint{Get(seg, TVXBRObj::X2), Get(seg, TVXBRObj::Y2)}, frame, x2, y2);
      // The segment line's pixel height at column x.
      auto at = [&](int x) {
        if (x1 == x2) return (y1 + y2) / 2;
        // Example: a segment from (10, 100) to (30, 200) gives 100 + 100 × 5 / 20 = 125 at x 15; a
        // vertical segment uses its middle height for every column.
        return int(std::lround(y1 + double(y2 - y1) * (x - x1) / double(x2 - x1)));
      };
      bool circle1 = false, circle2 = false, haveStart = false;
      int sx = x1, sy = y1, ex = x2, ey = y2;
      // A start with code 0 is drawn with its circle. Otherwise the line starts at the frame's
      // left edge when the start's code has bit 2 and the end's code is 0 or has bit 1; in any
      // other case the segment is skipped.
      if (c1 == 0) {
        haveStart = circle1 = true;
      } else if ((c1 & 2) && (c2 == 0 || (c2 & 1))) {
        haveStart = true;
        sx = frame.Left;
        sy = at(sx);
      }
      if (!haveStart) continue;
      if (c2 == 0) {
        circle2 = true;
      } else {
        ex = frame.Right;
        ey = at(ex);
      }
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setPen(Pen(colour, 1, Qt::DotLine));
      p.drawLine(sx, sy, ex, ey);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(Pen(colour, selected && !o.Printing ? 2 : 1));
      p.setBrush(Qt::NoBrush);
      if (circle1) p.drawEllipse(QPoint(x1, y1), radius, radius);
      if (circle2) p.drawEllipse(QPoint(x2, y2), radius, radius);
    }
  }
}

void TChromPainter::PaintHeader(QPainter& p, const TAcqData& doc, const TPixelRect& frame, const TChromPaintOptions& o) {
  EnsureCleared(p, frame, o);
  TSave keep(p);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  const QFontMetrics fm = p.fontMetrics();
  const int W = fm.horizontalAdvance(QLatin1Char('M')), H = fm.height();
  double now = o.Now;
  // A Now of 0 takes the time from the services' clock when one is set, else from SystemNow.
  if (now == 0) now = Services().Now ? Services().Now() : SystemNow();
  const std::string first = DateTimeText(now) + " " + Get(doc.Sample(), TVXAObj::SampleName);
  p.setPen(Qt::black);
  // These positions match HeaderBox, which peak placement uses to keep labels off this text.
  const int x = frame.Left + H / 4, y = frame.Top + W;
  DrawText(p, x, y, Q(first), 0);
  DrawText(p, x, y + H + H / 4, Q(Get(doc.Sample(), TVXAObj::SampleDesc)), 0);
}

}  // namespace elx
