/*
 * Fills a report layout from an acquisition document, draws the chromatogram into the layout's
 * image or into a PNG, and writes byte buffers to files. FillChromatogramReport sets the header
 * fields once, then walks the peak records and sets the row fields again for each analysis peak.
 * SetReportPicture and ChromatogramPng follow the same steps: choose a font for the target size,
 * take the frame from that font's metrics, then paint with TChromPainter using options taken from
 * the first document. The writers treat an empty buffer as a painting failure and throw before
 * SaveStreamSafely is reached.
 */
#include "chromatogram/print/ChromReport.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QStringDecoder>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "chromatogram/AcqData.h"
#include "chromatogram/draw/ChromPainter.h"
#include "core/SafeFile.h"
#include "core/VXObjFields.h"

namespace elx {

namespace {

// Returns the text after the last '/' or '\', or the whole path when it has neither:
// "C:\data\a.VXF" gives "a.VXF", and a path that ends in a separator gives "".
std::string FilePart(const std::string& path) {
  const size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? path : path.substr(p + 1);
}

// Record texts are Windows-1252; the report prints UTF-8.
std::string Utf8(const std::string& s) {
  // When the Qt build has no windows-1252 decoder, each byte is read as Latin-1 instead; the two
  // differ only in the 0x80–0x9F range.
  QStringDecoder decoder("windows-1252");
  const QString text = decoder.isValid() ? decoder(QByteArrayView(s.data(), qsizetype(s.size())))
                                         : QString::fromLatin1(s.data(), qsizetype(s.size()));
  return text.toStdString();
}

}  // namespace

// "%*.*f" pads on the left up to `width`: FixedText(3.14159, 10, 2) gives six blanks and "3.14". A
// wider value is not cut; the text simply grows past `width`.
std::string FixedText(double v, int width, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
  return buf;
}

void FillChromatogramReport(report::TReport& r, const TAcqData& doc) {
  TVXAObj& sample = doc.Sample();
  r.SetField("SampleName", Utf8(Get(sample, TVXAObj::SampleName)));
  r.SetField("SampleDesc", Utf8(Get(sample, TVXAObj::SampleDesc)));
  // A file date stamp; 0 shows empty.
  r.SetField("DateTime", sample.FieldByName("DateTime").GetText());
  r.SetCaption("VersionLbl", kVersionText);
  r.SetField("FileName", Utf8(FilePart(doc.FileName())));
  r.SetField("CalStandard", Utf8(FilePart(Get(doc.Method(), TVXMObj::CalibrationFileName))));
  r.SetField("UserName", Utf8(Get(sample, TVXAObj::UserName)));
  r.SetField("MultiplyFactor", sample.GetFieldText("MultiplyFactor"));
  r.SetField("DivideFactor", sample.GetFieldText("DivideFactor"));
  int count = 0;
  double areaSum = 0;
  const TVXObj& peaks = doc.Peaks();
  for (int i = 0; i < peaks.Count(); ++i) {
    const TVXObj& p = *peaks.Child(i);
    // Only children with the analysis-peak record id are counted, so PeakNr runs 1, 2, 3 with no
    // gaps even when other records sit between the peaks.
    if (p.RecID() != VXPRID) continue;
    ++count;
    areaSum += Get(p, TVXPRObj::AreaSize);
    r.SetField("PeakNr", std::to_string(count));
    r.SetField("PeakName", Utf8(Get(p, TVXPRObj::PeakName)));
    // X is divided by 60 before printing: X = 150 prints as "      2.50".
    r.SetField("Time", FixedText(Get(p, TVXPRObj::X) / 60.0, 10, 2));
    r.SetField("Area", FixedText(Get(p, TVXPRObj::AreaSize), 10, 4));
    // Ratio is a fraction: 0.1234 prints as "  12.34".
    r.SetField("Percent", FixedText(Get(p, TVXPRObj::Ratio) * 100.0, 7, 2));
    r.SetField("Response", FixedText(Get(p, TVXPRObj::Response), 10, 4));
    r.SetField("Amount", FixedText(Get(p, TVXPRObj::Amount), 10, 4));
  }
  // Set after the loop, so a document with no peaks still gets "0" and an area sum of "
  // 0.0000".
  r.SetField("PeakCount", std::to_string(count));
  r.SetField("AreaSum", FixedText(areaSum, 10, 4));
}

void SetReportPicture(report::TReport& r, const std::vector<TAcqData*>& docs, const TChromView& view) {
  const std::optional<QSizeF> mm = r.ComponentSize("ReportImage");
  if (!mm || docs.empty()) return;
  // Drawn at printer resolution so that lines and text stay sharp when the picture is scaled.
  constexpr double kDotsPerMm = 300 / 25.4;
  const QSize size(int(mm->width() * kDotsPerMm), int(mm->height() * kDotsPerMm));
  QPicture picture;
  QPainter p(&picture);
  QFont font = p.font();
  // The font grows with the picture height, with a floor of 10 px: 800 dots high gives 20 px.
  font.setPixelSize(std::max(10, size.height() / 40));
  p.setFont(font);
  p.setClipRect(QRect(QPoint(0, 0), size));
  p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  const QFontMetrics fm(font, &picture);
  // The frame depends on the font's 'M' width and line height, so the font must be set on the
  // painter before these metrics are taken.
  const TPixelRect frame = PrintRect(fm.horizontalAdvance(QLatin1Char('M')), fm.height(), size.width(), size.height());
  TScrBufs caches;
  TChromPainter painter(caches);
  TChromPaintOptions o = PaintOptionsFrom(*docs.front());
  o.Printing = true;
  o.PrintDpi = kDotsPerMm * 25.4;
  o.Report = true;
  painter.Paint(p, docs, view, frame, o);
  // Recording has to finish before the bounding rect is set and the picture is moved into the
  // layout.
  p.end();
  // Without this the picture's bounds would be only the painted extent; the full size keeps the
  // layout's scaling tied to the whole area, white fill included.
  picture.setBoundingRect(QRect(QPoint(0, 0), size));
  r.SetImage("ReportImage", std::move(picture));
}

QByteArray ChromatogramPng(const std::vector<TAcqData*>& docs, const TChromView& view, QSize size, double dpi) {
  if (docs.empty()) return {};
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    QFont font = p.font();
    // A 9-point font at `dpi`: 96 dpi gives 12 px, 300 dpi gives 37.5, which rounds to 38.
    font.setPixelSize(std::max(10, int(std::lround(9 * dpi / 72))));
    p.setFont(font);
    const QFontMetrics fm(font, &image);
    const TPixelRect frame =
        PrintRect(fm.horizontalAdvance(QLatin1Char('M')), fm.height(), size.width(), size.height());
    TScrBufs caches;
    TChromPainter painter(caches);
    TChromPaintOptions o = PaintOptionsFrom(*docs.front());
    o.Printing = true;
    o.PrintDpi = dpi;
    // The painter lives in the inner block, so it has ended on the image before the image is
    // saved.
    painter.Paint(p, docs, view, frame, o);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // An empty result, whether from no documents or a failed encode, is what WriteFileBytes reports
  // as "could not be painted".
  if (!image.save(&buffer, "PNG")) return {};
  return bytes;
}

void WriteFileBytes(const QByteArray& bytes, const std::string& fileName, const std::string& what) {
  if (bytes.isEmpty()) throw std::runtime_error("Cannot write file " + fileName + ": " + what + " could not be painted");
  SaveStreamSafely(fileName, [&](TVXStream& out) { out.Write(bytes.constData(), size_t(bytes.size())); });
}

void WriteReportPdf(const report::TReport& r, const std::string& fileName) {
  const QByteArray pdf = r.PdfBytes();
  if (pdf.isEmpty()) throw std::runtime_error("Cannot write file " + fileName + ": the report could not be painted");
  SaveStreamSafely(fileName, [&](TVXStream& out) { out.Write(pdf.constData(), size_t(pdf.size())); });
}

}  // namespace elx
