#pragma once
// Delimited text as other data systems and spreadsheets write it: an optional block of metadata
// lines (sections, key-value pairs), a header row naming the columns, then one row of numbers
// per point. Reading is bounded by number parsing: the text is scanned once, in place.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/foreign/ForeignErrors.h"

namespace elx {

enum class TTimeUnit : uint8_t { Auto, Minutes, Seconds };

struct TDelimitedImportParams {
  // A column by its header name (compared without case and surrounding blanks) or by its
  // number from 1 (a name made of digits is given in quotes: "\"254\""). Empty: the first
  // numeric column for X, the next one for Y.
  std::string XColumn;
  std::string YColumn;
  // Auto: seconds when the X column's header names seconds ("s", "sec", "seconds", "(s)"),
  // milliseconds or hours when it names those ("ms", "h", "hours"), else minutes.
  TTimeUnit XUnit = TTimeUnit::Auto;
  // 0: detected from the header and the first data rows (comma, semicolon or tab).
  char Delimiter = 0;
  // Data rows that are not numbers where the columns are (text, empty cells, "nan") are
  // skipped and counted instead of failing the reading.
  bool SkipBadRows = false;
};

struct TForeignPoint {
  float X = 0;  // seconds
  float Y = 0;
};

struct TDelimitedImportResult {
  std::vector<TForeignPoint> Points;
  std::string SampleName;     // from the metadata, when it names one
  // From the metadata when it names them (the text as it stands there).
  std::string SampleDesc;
  std::string DateText;       // the acquisition date
  std::string DetectorUnit;
  std::string LineName;       // the detector or channel
  char Delimiter = ',';       // the delimiter used
  std::string XHeader, YHeader;
  size_t SkippedLines = 0;    // blank and comment lines
  size_t BadRows = 0;         // data rows skipped by SkipBadRows
  std::vector<size_t> BadRowNumbers;  // the first of them (at most kMaxBadRowNumbers)
  static constexpr size_t kMaxBadRowNumbers = 10;
};

// The header of a time column ("Time (min)", "R.Time", "RT [s]", "time_min", ...) and of a
// detector signal ("Signal", "Intensity", "Absorbance (mAU)", "mAU", ...), without case.
bool IsTimeHeader(std::string_view header);
bool IsSignalHeader(std::string_view header);

// Throws EForeignFormat with one line naming the row when the text holds no usable data, a
// named column is missing, or a value is not a finite number.
TDelimitedImportResult ReadDelimitedText(std::string_view text, const TDelimitedImportParams& params);

struct TDelimitedExportParams {
  char Delimiter = ',';
  TTimeUnit XUnit = TTimeUnit::Minutes;  // Auto means minutes here
  std::string YHeader = "Signal";
  std::string SampleName;                // written as a metadata line when not empty
  std::string SampleDesc;                // the same
  std::string DateText;                  // the same, "YYYY-MM-DD hh:mm:ss"
};

// The text of the points (X in seconds), header row included; numbers with "." as separator,
// written so that they read back to the same single values.
std::string WriteDelimitedText(const std::vector<TForeignPoint>& points, const TDelimitedExportParams& params);
// The same with several signal columns on the same times (X in seconds), one header each
// (params.YHeader is not used).
std::string WriteDelimitedColumns(const std::vector<float>& x, const std::vector<std::vector<float>>& ys,
                                  const std::vector<std::string>& headers, const TDelimitedExportParams& params);

}  // namespace elx
