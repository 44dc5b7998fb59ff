#pragma once
// The commands of elx that read and write foreign data files: import, and the foreign side of
// convert.
#include <string>
#include <vector>

namespace elx {

class TCommands;
struct TCommandRun;

// A record file by its extension: ".VXF", ".VXT", ".VXC", ".ASC", or the extension of a record
// type (".VXM", ".VXS", ".VXD", ...). ".ASC" and ".VXD", which foreign files have too, count only
// when the file (when it exists) holds records.
bool IsRecordFileName(const std::string& fileName);

// convert IN OUT where either side is a foreign data file: IN opened as a chromatogram document
// (a foreign file imported into a new data line), then saved as OUT (a foreign OUT gets every
// data line, the current one first).
void ConvertThroughDocument(const std::string& in, const std::string& out);

// The files of a convert or import: IN OUT, or IN... with an output folder, the outputs named
// after the inputs with the extension `outExt`; "-" for standard input or output.
struct TFileBatch {
  std::vector<std::string> Files;
  std::string OutDir;
  std::string OutExt;  // with --out-dir: ".VXF" when empty
};

// convert with several files or "-": each pair as convert IN OUT does it, a record file on both
// sides as a record file. Standard input is delimited text; standard output takes the text form
// (".ASC") of a document, or the format of `outExt` when given. 1 when a file failed (each told
// on standard error, naming it).
int ConvertFiles(const TFileBatch& batch, TCommandRun& run,
                 void (*recordConvert)(const std::string& in, const std::string& out));

// import IN... [OUT] [--out-dir DIR] [--method FILE] [--x-column C] [--y-column C]
// [--x-unit min|s] [--skip-bad-rows]
void AddForeignCommands(TCommands& commands);

}  // namespace elx
