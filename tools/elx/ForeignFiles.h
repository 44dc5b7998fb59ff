#pragma once
// The commands of elx that read and write foreign data files: import, and the foreign side of
// convert.
#include <string>

namespace elx {

class TCommands;

// A record file by its extension: ".VXF", ".VXT", ".VXC", ".ASC", or the extension of a record
// type (".VXM", ".VXS", ".VXD", ...).
bool IsRecordFileName(const std::string& fileName);

// convert IN OUT where either side is a foreign data file: IN opened as a chromatogram document
// (a foreign file imported into a new data line), then saved as OUT (a foreign OUT gets the
// current data line, the first).
void ConvertThroughDocument(const std::string& in, const std::string& out);

// import IN OUT.VXF [--method FILE] [--x-column C] [--y-column C] [--x-unit min|s]
void AddForeignCommands(TCommands& commands);

}  // namespace elx
