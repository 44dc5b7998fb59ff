#include "tools/elx/ForeignFiles.h"

#include <CLI/CLI.hpp>
#include <memory>

#include "chromatogram/AcqData.h"
#include "core/RecID.h"
#include "core/VXRegistry.h"
#include "core/FileNames.h"
#include "records/foreign/Import.h"
#include "tools/elx/Command.h"

namespace elx {

bool IsRecordFileName(const std::string& fileName) {
  const std::string ext = UpperFileExt(fileName);
  // The file roots (data, template, calibration) and the text form of any record file.
  if (ext == ".VXF" || ext == ".VXT" || ext == ".VXC" || ext == ".ASC") return true;
  if (ext.size() < 2 || ext.size() > 5) return false;
  const TRecID tag = StrToRecID(ext.substr(1));
  for (TRecID t : RegisteredTags())
    if (t == tag) return true;
  return false;
}

void ConvertThroughDocument(const std::string& in, const std::string& out) {
  // A record file is only read; a foreign one is imported under the name IN.VXF, which is never
  // written unless OUT is that name.
  TAcqData doc(in, IsRecordFileName(in) ? TDataFile::dmReadOnly : TDataFile::dmOpen);
  doc.SaveAs(out);
}

namespace {

struct TImportArgs {
  std::string In, Out, Method, XColumn, YColumn, XUnit;
};

bool IsDocumentName(const std::string& fileName) {
  const std::string ext = UpperFileExt(fileName);
  return ext == ".VXF" || ext == ".ASC";
}

int Import(const TImportArgs& a) {
  if (a.In.empty() || a.Out.empty()) throw TUsageError("import: an input file and an output file are needed");
  if (!IsDocumentName(a.Out)) throw TUsageError("import: the output must be a chromatogram document (.VXF or .ASC): " + a.Out);
  TImportOptions options;
  options.Delimited.XColumn = a.XColumn;
  options.Delimited.YColumn = a.YColumn;
  if (a.XUnit == "min")
    options.Delimited.XUnit = TTimeUnit::Minutes;
  else if (a.XUnit == "s")
    options.Delimited.XUnit = TTimeUnit::Seconds;
  // Column choices only mean something for delimited text: they make any file read as such.
  options.ForceDelimited = !a.XColumn.empty() || !a.YColumn.empty() || !a.XUnit.empty();

  TAcqData doc(a.In, TDataFile::dmOpen, options);
  // The method of a template, method or data file: the first method record it holds. A file
  // without one has been reported as the window reports it.
  if (!a.Method.empty() && !doc.LoadMethod(a.Method)) return 1;
  doc.SaveAs(a.Out);
  return 0;
}

}  // namespace

void AddForeignCommands(TCommands& commands) {
  auto args = std::make_shared<TImportArgs>();
  CLI::App& c = commands.Add(
      "import", "a chromatogram document from a foreign data file",
      [args](TCommandRun&) { return Import(*args); }, "wrong number of arguments");
  c.add_option("IN", args->In,
               "the foreign file: by its extension a format of the export/import definitions "
               "(.TXT, .DAT, .B, .G, .TOM, .HEA, ...), delimited text (.CSV, .TSV) or AIA (.CDF)");
  c.add_option("OUT", args->Out, "the chromatogram document to write (.VXF, or .ASC for its text form)");
  c.add_option("--method", args->Method, "take the method of this template, method or data file")->type_name("FILE");
  c.add_option("--x-column", args->XColumn,
               "delimited text: the time column, by its header name or number from 1 (default: the first numeric one)")
      ->type_name("C");
  c.add_option("--y-column", args->YColumn,
               "delimited text: the signal column, by its header name or number from 1 (default: the next numeric one)")
      ->type_name("C");
  c.add_option("--x-unit", args->XUnit, "delimited text: the unit of the time column (default: from its header, else min)")
      ->check(CLI::IsMember({"min", "s"}))
      ->type_name("min|s");
}

}  // namespace elx
