#pragma once
// The chromatogram report: a report layout filled with the sample's header, the peak table and
// the picture of the chromatogram, for the printer, the preview or a PDF file.
#include <QByteArray>
#include <QSize>
#include <string>
#include <vector>

#include "chromatogram/view/ChromView.h"
#include "platform/report/Report.h"

namespace elx {

class TAcqData;

inline constexpr const char* kReportLayoutFile = "report.dfm";
inline constexpr const char* kVersionText = "Elutrix v0.79";

// Number texts of a fixed width: right-aligned with blanks, with the given decimals.
std::string FixedText(double v, int width, int decimals);

// Sets the system's fields of the layout from the document: the sample header, the file names,
// one row per analysis peak, the peak count and area sum, and the version label.
void FillChromatogramReport(report::TReport& r, const TAcqData& doc);

// Draws the documents (the first is the active one) in `view` into the layout's "ReportImage",
// in printer sizes and without the header; nothing when the layout has no such image.
void SetReportPicture(report::TReport& r, const std::vector<TAcqData*>& docs, const TChromView& view);

// The picture of the documents alone (the first is the active one) in `view`, in printer sizes
// with the header, as a PNG image of `size` pixels drawn for `dpi` (font and line sizes).
QByteArray ChromatogramPng(const std::vector<TAcqData*>& docs, const TChromView& view, QSize size, double dpi);

// Writes `bytes` as the file through the safe save; throws, naming the file, when it cannot.
// `what` says what they are ("the picture") when there is nothing to write.
void WriteFileBytes(const QByteArray& bytes, const std::string& fileName, const std::string& what);

// Writes the report as a PDF file through the safe save (core/SafeFile.h): the old file stays
// as it was until the new one is complete on the disk. Throws, naming the file, when the report
// cannot be painted or the file cannot be written (a full disk among the causes).
void WriteReportPdf(const report::TReport& r, const std::string& fileName);

}  // namespace elx
