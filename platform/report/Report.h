#pragma once
// The report engine: a layout (ReportLayout.h) filled with field values and pictures, flowed into
// pages, and painted onto any paint device, a PDF file or (ReportPreview.h) the screen and a
// printer.
//
//   TReport report = TReport::Load(dir + "/report.dfm");  // throws EReport
//   report.SetField("SampleName", "Blank 1");
//   for (const auto& peak : peaks) report.SetField("PeakNr", ...);  // one detail row per value
//   report.SetCaption("VersionLbl", "...");
//   report.SetImage("ReportImage", picture);                // QPicture or QImage
//   QByteArray pdf = report.PdfBytes();                     // or: new TReportPreview(report)
//
// Texts are UTF-8 and printed as they are given: the engine translates and formats nothing.
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QPageLayout>
#include <QPicture>
#include <QRectF>
#include <QSizeF>

#include "platform/report/ReportLayout.h"

class QPainter;
class QPagedPaintDevice;

namespace elx::report {

// A layout that cannot be loaded: the file is unreadable or its text is at fault (the message
// then starts with "line N: ").
class EReport : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One component on a page, at its place on the paper (millimetres from the paper's top left
// corner), with the text it prints (labels, data and system fields).
struct TPlacedItem {
  const TComponent* component = nullptr;
  double x = 0, y = 0;
  std::string text;
};

// One band on a page; `row` is the data row of a detail band, else -1.
struct TPlacedBand {
  const TBand* band = nullptr;
  double y = 0;
  int row = -1;
};

struct TReportPage {
  std::vector<TPlacedBand> bands;
  std::vector<TPlacedItem> items;
};

// Generated pages point into the report that made them: use them with that report, unchanged.
using TReportPages = std::vector<TReportPage>;

class TReport {
 public:
  explicit TReport(TReportLayout layout);
  // Reads a layout file. Throws EReport "cannot read FILE" or "FILE: line N: ...".
  static TReport Load(const std::string& path);

  const TReportLayout& Layout() const { return layout_; }
  // The component of that name (without case), or null.
  const TComponent* Find(std::string_view name) const { return layout_.FindComponent(name); }

  // Adds one value to a field (name without case). A data field in the detail band shows its
  // n-th value in the n-th row; elsewhere it shows its first value.
  void SetField(std::string_view name, std::string value);
  // The values given to a field so far (empty when none).
  const std::vector<std::string>& FieldValues(std::string_view name) const;
  void ClearFields();
  // Rows of the detail band: the most values of any of its data fields.
  int DetailRowCount() const;

  // Sets the text of the label of that name; false when the layout has no such label.
  bool SetCaption(std::string_view label, std::string text);
  // The picture shown by the image components that name it. A QPicture is scaled from its
  // bounding rectangle (set one with QPicture::setBoundingRect to fix the frame).
  void SetImage(std::string_view name, QImage image);
  void SetImage(std::string_view name, QPicture picture);
  // Size of a component in millimetres (to draw a picture for it), or nullopt.
  std::optional<QSizeF> ComponentSize(std::string_view name) const;

  // The date and time that system fields print; the current time when never set.
  void SetPrintTime(QDateTime time) { printTime_ = std::move(time); }

  // Flows the bands into pages: page header and footer on every page, the title once, the column
  // header above the detail rows on every page that has rows, the summary at the end.
  TReportPages Generate() const;

  // The paper of the report, without margins (the engine places everything itself).
  QPageLayout PageLayout() const;
  // Paints one page scaled onto `target`, the whole paper in the painter's coordinates.
  void RenderPage(QPainter& painter, const TReportPages& pages, int index, const QRectF& target) const;
  // Paints all pages onto a paged device whose painter starts at the paper's corner (zero
  // margins, or a printer in full-page mode), one page each; false when painting cannot begin.
  bool Paint(QPagedPaintDevice& device, const TReportPages& pages) const;
  // Generates the pages as a PDF document; empty when painting cannot begin or end. The engine
  // writes no files itself: whoever names the file puts the bytes in place (safely: see
  // WriteReportPdf in chromatogram/print/ChromReport.h).
  QByteArray PdfBytes() const;

 private:
  using TPictureValue = std::variant<QImage, QPicture>;

  std::string FieldText(const TComponent& c, int row) const;
  void DrawImage(QPainter& painter, const TComponent& c, const QRectF& box) const;

  TReportLayout layout_;
  std::map<std::string, std::vector<std::string>> fields_;  // by lower-case name
  std::map<std::string, TPictureValue> pictures_;           // by lower-case name
  QDateTime printTime_;
};

}  // namespace elx::report
