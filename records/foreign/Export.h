#pragma once
// Writing the points of a data line to a foreign data file.
#include <string>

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

}  // namespace elx
