/*
 * Turns a parsed layout plus caller-supplied values into pages and paints them on a Qt paint
 * device or into PDF bytes. Field values are kept by lower-cased name, each as a list indexed by
 * detail row, and images are kept in a separate map by name. Generate stacks bands down the page
 * in paper units and fills in the system-field placeholders once the page count is known.
 * RenderPage scales those units to a target rectangle, and Paint and PdfBytes call it for each
 * page. Pages store texts taken at Generate time and point at components of this report's layout.
 */
#include "platform/report/Report.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include <QFont>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QBuffer>
#include <QPdfWriter>
#include <QPen>

namespace elx::report {

namespace {

// Only ASCII letters are lowered, so "Name" and "NAME" share a key while other bytes stay as
// given.
std::string Key(std::string_view name) {
  std::string k(name);
  for (char& c : k)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return k;
}

// FieldValues returns a reference, so an unknown field needs a lasting empty vector rather than a
// temporary.
const std::vector<std::string> kNoValues;

// The search resumes after the inserted text, so a replacement that contains `what` is not
// replaced again.
void ReplaceAll(std::string& s, std::string_view what, std::string_view with) {
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
}

// Red comes from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, so 0x102030 gives 16, 32
// and 48; higher bits are ignored.
QColor ToQColor(TColor c) { return QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)); }

// Any other name, including an empty one, gives A4.
QPageSize::PageSizeId PaperId(const std::string& name) {
  if (SameName(name, "A3")) return QPageSize::A3;
  if (SameName(name, "A5")) return QPageSize::A5;
  if (SameName(name, "Letter")) return QPageSize::Letter;
  if (SameName(name, "Legal")) return QPageSize::Legal;
  return QPageSize::A4;
}

// Text stays on one line. Any alignment other than left or centre counts as right, and any other
// than top or centre counts as bottom.
int TextFlags(const TComponent& c) {
  int flags = Qt::TextSingleLine;
  flags |= c.align == THAlign::haLeft ? Qt::AlignLeft : c.align == THAlign::haCenter ? Qt::AlignHCenter : Qt::AlignRight;
  flags |= c.valign == TVAlign::vaTop ? Qt::AlignTop : c.valign == TVAlign::vaCenter ? Qt::AlignVCenter : Qt::AlignBottom;
  return flags;
}

// A point is 1/72 inch, about 0.353 mm.
constexpr double kPointInMm = 25.4 / 72;

}  // namespace

TReport::TReport(TReportLayout layout) : layout_(std::move(layout)) {}

// Reads in 64 KiB blocks and stops once the text exceeds kMaxFileBytes. A read failure or a parse
// error throws EReport naming the path.
TReport TReport::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EReport("cannot read " + path);
  std::string text;
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, std::size_t(in.gcount()));
    if (text.size() > TLayoutLimits::kMaxFileBytes) break;  // the parser refuses it
  }
  if (in.bad()) throw EReport("cannot read " + path);
  TLayoutResult r = ParseReportLayout(text);
  if (!r.ok()) throw EReport(path + ": " + r.error.Text());
  return TReport(std::move(*r.layout));
}

// Appends instead of replacing: each call adds the value for the next detail row, so two calls for
// one name fill rows 0 and 1.
void TReport::SetField(std::string_view name, std::string value) { fields_[Key(name)].push_back(std::move(value)); }

const std::vector<std::string>& TReport::FieldValues(std::string_view name) const {
  auto it = fields_.find(Key(name));
  return it == fields_.end() ? kNoValues : it->second;
}

void TReport::ClearFields() { fields_.clear(); }

// The row count is the longest value list among the detail band's data fields. For example, 3
// names and 2 prices give 3 rows with the last price empty.
int TReport::DetailRowCount() const {
  const TBand* detail = layout_.FindBand(TBandKind::bkDetail);
  if (!detail) return 0;
  std::size_t rows = 0;
  for (const auto& c : detail->components)
    if (c.kind == TComponentKind::ckDataField) rows = std::max(rows, FieldValues(c.Source()).size());
  return int(rows);
}

// Only labels can be given a new caption; false for an unknown name or a component of another
// kind.
bool TReport::SetCaption(std::string_view label, std::string text) {
  TComponent* c = layout_.FindComponent(label);
  if (!c || c->kind != TComponentKind::ckLabel) return false;
  c->caption = std::move(text);
  return true;
}

// A later image under the same name replaces the earlier one, whichever of the two forms either
// has.
void TReport::SetImage(std::string_view name, QImage image) { pictures_[Key(name)] = std::move(image); }
void TReport::SetImage(std::string_view name, QPicture picture) { pictures_[Key(name)] = std::move(picture); }

std::optional<QSizeF> TReport::ComponentSize(std::string_view name) const {
  const TComponent* c = layout_.FindComponent(name);
  if (!c) return std::nullopt;
  return QSizeF(c->width, c->height);
}

// Labels and system fields show their caption, and Generate fills system placeholders afterwards.
// A negative row, used for bands outside the detail loop, reads row 0. Other kinds have no text.
std::string TReport::FieldText(const TComponent& c, int row) const {
  switch (c.kind) {
    case TComponentKind::ckLabel:
    case TComponentKind::ckSystemField:
      return c.caption;
    case TComponentKind::ckDataField: {
      const auto& values = FieldValues(c.Source());
      std::size_t i = row < 0 ? 0 : std::size_t(row);
      return i < values.size() ? values[i] : std::string();
    }
    default:
      return {};
  }
}

TReportPages TReport::Generate() const {
  const TPageSetup& paper = layout_.page;
  const TBand* pageHeader = layout_.FindBand(TBandKind::bkPageHeader);
  const TBand* pageFooter = layout_.FindBand(TBandKind::bkPageFooter);
  const TBand* title = layout_.FindBand(TBandKind::bkTitle);
  const TBand* columnHeader = layout_.FindBand(TBandKind::bkColumnHeader);
  const TBand* detail = layout_.FindBand(TBandKind::bkDetail);
  const TBand* summary = layout_.FindBand(TBandKind::bkSummary);
  const int rows = detail ? DetailRowCount() : 0;

  const double top = paper.marginTop;
  // Content bands must end by this y, which is where the page footer starts.
  const double bottom = paper.PaperHeight() - paper.marginBottom - (pageFooter ? pageFooter->height : 0);
  TReportPages pages;
  double y = top;

  // place records a band and its components at a given y without moving the cursor; each component
  // is offset by the left margin and the band's y. put places at the cursor and then advances it.
  auto place = [&](const TBand* band, double at, int row) {
    TReportPage& page = pages.back();
    page.bands.push_back({band, at, row});
    for (const auto& c : band->components)
      page.items.push_back({&c, paper.marginLeft + c.left, at + c.top, FieldText(c, row)});
  };
  auto put = [&](const TBand* band, int row = -1) {
    place(band, y, row);
    y += band->height;
  };
  // A band that does not fit below goes to a new page; a band too high for any page (which the
  // layout check refuses) is placed all the same, so that generation always ends.
  auto fits = [&](double height) { return y + height <= bottom + 1e-6 || y <= top + (pageHeader ? pageHeader->height : 0) + 1e-6; };
  // Each page starts at the top margin with the page header, and the footer is pinned at its
  // bottom regardless of content.
  auto newPage = [&] {
    pages.emplace_back();
    y = top;
    if (pageHeader) put(pageHeader);
    if (pageFooter) place(pageFooter, bottom, -1);
  };

  newPage();
  if (title) put(title);
  if (columnHeader) {
    // The column header is kept together with the first detail row: if both do not fit, the header
    // moves to a new page.
    double need = columnHeader->height + (rows > 0 ? detail->height : 0);
    if (!fits(need)) newPage();
    put(columnHeader);
  }
  for (int r = 0; r < rows; ++r) {
    // A page break inside the detail rows repeats the column header on the new page.
    if (!fits(detail->height)) {
      newPage();
      if (columnHeader) put(columnHeader);
    }
    put(detail, r);
  }
  if (summary) {
    if (!fits(summary->height)) newPage();
    put(summary);
  }

  // System fields, now that the page count is known.
  QDateTime now = printTime_.isValid() ? printTime_ : QDateTime::currentDateTime();
  const std::string date = now.toString("yyyy-MM-dd").toStdString();
  const std::string time = now.toString("HH:mm:ss").toStdString();
  const std::string count = std::to_string(pages.size());
  // Placeholders are replaced in every system field on every page, so with 3 pages
  // "[Page]/[Pages]" reads "2/3" on the second.
  for (std::size_t p = 0; p < pages.size(); ++p)
    for (auto& item : pages[p].items)
      if (item.component->kind == TComponentKind::ckSystemField) {
        ReplaceAll(item.text, "[Page]", std::to_string(p + 1));
        ReplaceAll(item.text, "[Pages]", count);
        ReplaceAll(item.text, "[Date]", date);
        ReplaceAll(item.text, "[Time]", time);
      }
  return pages;
}

// Margins are zero because the generated positions already include the layout's margins.
QPageLayout TReport::PageLayout() const {
  return QPageLayout(QPageSize(PaperId(layout_.page.size)),
                     layout_.page.orientation == TOrientation::orLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Nothing is drawn when no image is stored under the component's source or the stored one is
// empty. With keepAspect the image is scaled to fit and centred, e.g. 200×100 in a 50×50 box
// becomes 50×25 in the middle.
void TReport::DrawImage(QPainter& painter, const TComponent& c, const QRectF& box) const {
  auto it = pictures_.find(Key(c.Source()));
  if (it == pictures_.end()) return;
  auto fit = [&](QSizeF size) {
    if (!c.keepAspect || size.isEmpty()) return box;
    size.scale(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
  };
  if (const QImage* image = std::get_if<QImage>(&it->second)) {
    if (image->isNull()) return;
    painter.drawImage(fit(image->size()), *image);
    return;
  }
  const QPicture& picture = std::get<QPicture>(it->second);
  QRectF from = picture.boundingRect();
  if (from.isEmpty()) return;
  QRectF to = fit(from.size());
  // Maps the picture's bounding rectangle onto `to` by moving to its corner, scaling, then
  // shifting by the picture's own top-left; drawing is clipped to the box.
  painter.save();
  painter.setClipRect(box, Qt::IntersectClip);
  painter.translate(to.topLeft());
  painter.scale(to.width() / from.width(), to.height() / from.height());
  painter.translate(-from.topLeft());
  // Playing a picture scales it by the device's resolution over the screen's; the box is already
  // in device units, so that scaling is taken back.
  const QImage reference(1, 1, QImage::Format_RGB32);
  painter.scale(double(reference.logicalDpiX()) / painter.device()->logicalDpiX(),
                double(reference.logicalDpiY()) / painter.device()->logicalDpiY());
  painter.drawPicture(0, 0, picture);
  painter.restore();
}

// An index outside the pages draws nothing. x and y scale separately, so a target of a different
// aspect ratio stretches the page.
void TReport::RenderPage(QPainter& painter, const TReportPages& pages, int index, const QRectF& target) const {
  if (index < 0 || index >= int(pages.size())) return;
  const TPageSetup& paper = layout_.page;
  const double sx = target.width() / paper.PaperWidth();
  const double sy = target.height() / paper.PaperHeight();
  auto map = [&](double x, double y, double w, double h) {
    return QRectF(target.left() + x * sx, target.top() + y * sy, w * sx, h * sy);
  };

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.fillRect(target, Qt::white);
  painter.setClipRect(target);

  const TReportPage& page = pages[std::size_t(index)];
  // Band fills cover the content width between the margins and are drawn before the items so they
  // lie underneath.
  for (const auto& b : page.bands)
    if (b.band->fill) painter.fillRect(map(paper.marginLeft, b.y, paper.ContentWidth(), b.band->height), ToQColor(*b.band->fill));

  for (const auto& item : page.items) {
    const TComponent& c = *item.component;
    const QRectF box = map(item.x, item.y, c.width, c.height);
    if (c.fill) painter.fillRect(box, ToQColor(*c.fill));
    switch (c.kind) {
      case TComponentKind::ckLabel:
      case TComponentKind::ckDataField:
      case TComponentKind::ckSystemField: {
        if (item.text.empty()) break;
        QFont font(QString::fromStdString(c.font.name));
        // The size in points is converted to millimetres and then to target units, with at least 1
        // pixel: 10 pt with sy 2 gives about 7.
        font.setPixelSize(std::max(1, int(std::lround(c.font.size * kPointInMm * sy))));
        font.setBold(c.font.bold);
        font.setItalic(c.font.italic);
        painter.setFont(font);
        painter.setPen(ToQColor(c.color));
        painter.drawText(box, TextFlags(c), QString::fromStdString(item.text));
        break;
      }
      case TComponentKind::ckShape: {
        QPen pen(ToQColor(c.color));
        // Thinner pens are widened to 0.5 target units.
        pen.setWidthF(std::max(c.penWidth * sy, 0.5));
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        if (c.shape == TShapeKind::skHLine)
          painter.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
        else if (c.shape == TShapeKind::skVLine)
          painter.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
        else {
          // The rectangle is inset by half the pen width so the stroke stays inside the box.
          double half = pen.widthF() / 2;
          painter.drawRect(box.adjusted(half, half, -half, -half));
        }
        break;
      }
      case TComponentKind::ckImage:
        DrawImage(painter, c, box);
        break;
    }
  }
  painter.restore();
}

// The first page uses the device's current page, and each later one asks the device for a new
// page; if that fails, painting stops and false is returned.
bool TReport::Paint(QPagedPaintDevice& device, const TReportPages& pages) const {
  QPainter painter;
  if (!painter.begin(&device)) return false;
  const QRectF target(0, 0, device.width(), device.height());
  for (int i = 0; i < int(pages.size()); ++i) {
    if (i > 0 && !device.newPage()) return false;
    RenderPage(painter, pages, i, target);
  }
  return painter.end();
}

// Renders at 600 dpi into memory, giving an empty array if the buffer cannot open or painting
// fails.
QByteArray TReport::PdfBytes() const {
  const TReportPages pages = Generate();
  QByteArray pdf;
  QBuffer buffer(&pdf);
  if (!buffer.open(QIODevice::WriteOnly)) return {};
  QPdfWriter writer(&buffer);
  writer.setResolution(600);
  writer.setPageLayout(PageLayout());
  writer.setTitle(QString::fromStdString(layout_.title));
  // The document is complete once painting has ended.
  if (!Paint(writer, pages)) return {};
  return pdf;
}

}  // namespace elx::report
