#pragma once
// Writing the points of a data line to a foreign data file.
#include <string>
#include <vector>

#include "core/VXStream.h"
#include "records/Chromatogram.h"
#include "records/foreign/ForeignErrors.h"

namespace elx {

class TVXEDefinitions;

// Writes the points of `points` (8-byte points from its start; null: the definitions' converter
// fails "VXConverTo nil params", the other formats write no point) to `fileName` by its
// upper-cased extension: through the definition whose ExtName it is, else ".CSV" and ".TSV" as
// delimited text (comma, tab) and ".CDF" as an AIA file (sampling interval from the points,
// sample name and injection time from `sample`, when given). Every file is written under a
// temporary name and put in place only when complete. False (nothing written) when no format
// takes the extension. `definitions` null: the process-wide ones.
bool ExportFile(const std::string& fileName, TVXStream* points, const TVXAObj* sample,
                TVXEDefinitions* definitions = nullptr);

// A peak of a data line, times in seconds.
struct TExportPeak {
  std::string Name;
  float X = 0, X1 = 0, X2 = 0, Width = 0, Height = 0, Area = 0, Amount = 0;
};

// A data line of a document to export.
struct TExportLine {
  std::string Name;  // "Detector A (mAU)": a unit in brackets at its end is the detector unit
  TVXStream* Points = nullptr;
  std::vector<TExportPeak> Peaks;
};

// Writes every line that has points, the first to `fileName`: delimited text as one table
// (a column per line) when the lines share their times, else, as every other format, one file
// per line, the others named after the file and the line ("run_B.CDF"); the sample's name,
// description and date and the line's name and unit where the format has room for them; an AIA
// file with the times of the points when they are not equally spaced, and with the line's
// peaks. Fails (EForeignFormat, nothing written) when no line has a point. False when no format
// takes the extension. `written` gets the names of the files written.
bool ExportLines(const std::string& fileName, const std::vector<TExportLine>& lines, const TVXAObj* sample,
                 std::vector<std::string>* written = nullptr, TVXEDefinitions* definitions = nullptr);

}  // namespace elx
