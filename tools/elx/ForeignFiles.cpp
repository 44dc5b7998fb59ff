#include "tools/elx/ForeignFiles.h"

#include <stdlib.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

#include "chromatogram/AcqData.h"
#include "core/FileNames.h"
#include "core/RecID.h"
#include "core/VXRegistry.h"
#include "records/foreign/Import.h"
#include "tools/elx/Command.h"
#include "tools/elx/ConsoleOperator.h"

namespace elx {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStdinName = "standard input";

bool IsRecordExt(const std::string& ext) {
  // The file roots (data, template, calibration) and the text form of any record file.
  if (ext == ".VXF" || ext == ".VXT" || ext == ".VXC" || ext == ".ASC") return true;
  if (ext.size() < 2 || ext.size() > 5) return false;
  const TRecID tag = StrToRecID(ext.substr(1));
  for (TRecID t : RegisteredTags())
    if (t == tag) return true;
  return false;
}

// A folder of its own under the temporary folder, removed with what is in it when it goes.
class TScratchDir {
 public:
  TScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "elx-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("No temporary folder could be made in " + fs::temp_directory_path().string());
    FPath = pattern;
  }
  ~TScratchDir() {
    std::error_code ec;
    fs::remove_all(FPath, ec);
  }
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;
  fs::path Path() const { return FPath; }

 private:
  fs::path FPath;
};

// Standard input as a file of delimited text.
std::string CopyStdin(const TScratchDir& dir) {
  const std::string name = (dir.Path() / "stdin.csv").string();
  std::ofstream f(name, std::ios::binary);
  f << std::cin.rdbuf();
  f.close();
  if (!f) throw std::runtime_error("Standard input could not be read");
  return name;
}

// The bytes of a file written in the scratch folder to standard output; a file that is missing
// or empty, or more files than one, fail.
void CopyToStdout(const TScratchDir& dir, const std::string& file, std::ostream& out) {
  size_t count = 0;
  for (const auto& e : fs::directory_iterator(dir.Path()))
    if (e.path().filename() != "stdin.csv") ++count;
  if (count > 1)
    throw std::runtime_error("The data lines go to several files, which standard output cannot take: give an output file");
  std::ifstream f(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (!f.good() && !f.eof()) throw std::runtime_error("Nothing written to standard output");
  if (bytes.empty()) throw std::runtime_error("Nothing written to standard output");
  out.write(bytes.data(), std::streamsize(bytes.size()));
  out.flush();
}

// OUT for IN with an output folder: the input's name with `ext`.
std::string OutputFor(const std::string& in, const TFileBatch& b) {
  std::string ext = b.OutExt.empty() ? ".VXF" : b.OutExt;
  if (ext[0] != '.') ext = "." + ext;
  return (fs::path(b.OutDir) / (fs::path(in).stem().string() + ext)).string();
}

// The (input, output) pairs of a batch; usage errors for what does not make pairs.
std::vector<std::pair<std::string, std::string>> Pairs(const TFileBatch& b, const std::string& command) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!b.OutDir.empty()) {
    if (b.Files.empty()) throw TUsageError(command + ": no input file given");
    std::error_code ec;
    if (!fs::is_directory(b.OutDir, ec)) throw TUsageError(command + ": the output folder does not exist: " + b.OutDir);
    for (const std::string& in : b.Files) {
      if (in == "-") throw TUsageError(command + ": standard input has no name to name an output after: give IN OUT");
      pairs.emplace_back(in, OutputFor(in, b));
    }
    return pairs;
  }
  if (b.Files.size() != 2)
    throw TUsageError(command + (b.Files.size() < 2 ? ": an input file and an output file are needed"
                                                     : ": several input files need --out-dir DIR"));
  pairs.emplace_back(b.Files[0], b.Files[1]);
  return pairs;
}

// Runs `one` on each pair with the input as the subject of what is told; 1 when one failed.
template <class F>
int EachPair(const std::vector<std::pair<std::string, std::string>>& pairs, TCommandRun& run, F one) {
  int status = 0;
  for (const auto& [in, out] : pairs) {
    if (pairs.size() > 1) run.Console.SetSubject(in);
    try {
      if (one(in, out) != 0) status = 1;
    } catch (const TUsageError&) {
      run.Console.SetSubject({});
      throw;
    } catch (const std::exception& e) {
      if (pairs.size() == 1) throw;
      run.Console.Show(e.what());
      status = 1;
    }
  }
  run.Console.SetSubject({});
  return status;
}

}  // namespace

bool IsRecordFileName(const std::string& fileName) {
  const std::string ext = UpperFileExt(fileName);
  if (!IsRecordExt(ext)) return false;
  std::error_code ec;
  if ((ext == ".ASC" || ext == ".VXD") && fs::is_regular_file(fileName, ec)) return IsRecordFile(fileName);
  return true;
}

void ConvertThroughDocument(const std::string& in, const std::string& out) {
  // A record file is only read; a foreign one is imported under the name IN.VXF, which is never
  // written unless OUT is that name.
  TAcqData doc(in, IsRecordFileName(in) ? TDataFile::dmReadOnly : TDataFile::dmOpen);
  doc.SaveAs(out);
}

namespace {

// The files one conversion reads and writes where IN or OUT is "-": standard input is copied into
// a scratch folder first (and read as delimited text), standard output is written there as
// OUT_EXT and copied out by Deliver.
class TStreamEnds {
 public:
  TStreamEnds(const std::string& in, const std::string& out, std::string outExt, TImportOptions& options)
      : FFrom(in), FTo(out), FToStdout(out == "-") {
    if (in == "-") {
      FScratch = std::make_unique<TScratchDir>();
      FFrom = CopyStdin(*FScratch);
      options.ForceDelimited = true;
      options.SourceName = kStdinName;
    }
    if (FToStdout) {
      if (!FScratch) FScratch = std::make_unique<TScratchDir>();
      if (outExt.empty()) outExt = ".ASC";
      if (outExt[0] != '.') outExt = "." + outExt;
      FTo = (FScratch->Path() / ("out" + outExt)).string();
    }
  }
  const std::string& From() const { return FFrom; }
  const std::string& To() const { return FTo; }
  void Deliver(std::ostream& out) const {
    if (FToStdout) CopyToStdout(*FScratch, FTo, out);
  }

 private:
  std::unique_ptr<TScratchDir> FScratch;
  std::string FFrom, FTo;
  bool FToStdout;
};

// One conversion where IN or OUT may be "-".
void ConvertOne(const std::string& in, const std::string& out, const std::string& outExt, TCommandRun& run,
                void (*recordConvert)(const std::string&, const std::string&)) {
  TImportOptions options;
  const TStreamEnds ends(in, out, outExt, options);
  const std::string &from = ends.From(), &to = ends.To();
  if (in != "-" && IsRecordFileName(from) && IsRecordFileName(to)) {
    recordConvert(from, to);
  } else {
    TAcqData doc(from, in != "-" && IsRecordFileName(from) ? TDataFile::dmReadOnly : TDataFile::dmOpen, options);
    doc.SaveAs(to);
  }
  ends.Deliver(run.Out);
}

}  // namespace

int ConvertFiles(const TFileBatch& batch, TCommandRun& run,
                 void (*recordConvert)(const std::string& in, const std::string& out)) {
  return EachPair(Pairs(batch, "convert"), run, [&](const std::string& in, const std::string& out) {
    ConvertOne(in, out, batch.OutExt, run, recordConvert);
    return 0;
  });
}

namespace {

struct TImportArgs {
  TFileBatch Batch;
  std::string Method, XColumn, YColumn, XUnit;
  bool SkipBadRows = false;
};

bool IsDocumentName(const std::string& fileName) {
  const std::string ext = UpperFileExt(fileName);
  return ext == ".VXF" || ext == ".ASC";
}

int ImportOne(const std::string& in, const std::string& out, const TImportArgs& a, TCommandRun& run) {
  TImportOptions options;
  options.Delimited.XColumn = a.XColumn;
  options.Delimited.YColumn = a.YColumn;
  options.Delimited.SkipBadRows = a.SkipBadRows;
  if (a.XUnit == "min")
    options.Delimited.XUnit = TTimeUnit::Minutes;
  else if (a.XUnit == "s")
    options.Delimited.XUnit = TTimeUnit::Seconds;
  // Column choices only mean something for delimited text: they make any file read as such.
  options.ForceDelimited = !a.XColumn.empty() || !a.YColumn.empty() || !a.XUnit.empty();

  const TStreamEnds ends(in, out, ".ASC", options);
  TAcqData doc(ends.From(), TDataFile::dmOpen, options);
  // The method of a template, method or data file: the first method record it holds. A file
  // without one has been reported as the window reports it.
  if (!a.Method.empty() && !doc.LoadMethod(a.Method)) return 1;
  doc.SaveAs(ends.To());
  ends.Deliver(run.Out);
  return 0;
}

int Import(const TImportArgs& a, TCommandRun& run) {
  const auto pairs = Pairs(a.Batch, "import");
  for (const auto& [in, out] : pairs)
    if (out != "-" && !IsDocumentName(out))
      throw TUsageError("import: the output must be a chromatogram document (.VXF or .ASC): " + out);
  return EachPair(pairs, run, [&](const std::string& in, const std::string& out) { return ImportOne(in, out, a, run); });
}

}  // namespace

void AddForeignCommands(TCommands& commands) {
  auto args = std::make_shared<TImportArgs>();
  CLI::App& c = commands.Add(
      "import", "chromatogram documents from foreign data files",
      [args](TCommandRun& run) { return Import(*args, run); });
  c.add_option("FILES", args->Batch.Files,
               "IN OUT, or IN... with --out-dir. IN: the foreign file, by its extension a format of the export/import "
               "definitions (.TXT, .DAT, .B, .G, .TOM, .HEA, ...), delimited text (.CSV, .TSV, .ASC, and .TXT "
               "that is not in the plain number-line form) or AIA (.CDF); \"-\": delimited text from standard "
               "input. OUT: the chromatogram document to write (.VXF, or .ASC for its text form); \"-\": its text "
               "form to standard output");
  c.add_option("--out-dir", args->Batch.OutDir, "write one document per input into this folder, named after the input")
      ->type_name("DIR");
  c.add_option("--out-ext", args->Batch.OutExt, "with --out-dir: the extension of the documents (default .VXF)")
      ->check(CLI::IsMember({".VXF", ".ASC"}, CLI::ignore_case))
      ->type_name("EXT");
  c.add_option("--method", args->Method, "take the method of this template, method or data file")->type_name("FILE");
  c.add_option("--x-column", args->XColumn,
               "delimited text: the time column, by its header name or number from 1 (default: the column named as "
               "a time, \"Time (min)\", \"R.Time\", \"RT\", ..., else the first numeric one that is no index)")
      ->type_name("C");
  c.add_option("--y-column", args->YColumn,
               "delimited text: the signal column, by its header name or number from 1 (default: the column named as "
               "a signal, \"Signal\", \"Intensity\", \"Absorbance\", \"mAU\", ..., else the next numeric one)")
      ->type_name("C");
  c.add_option("--x-unit", args->XUnit,
               "delimited text: the unit of the time column (default: from its header, \"(min)\", \"(s)\", "
               "\"[sec]\", ..., else min)")
      ->check(CLI::IsMember({"min", "s"}))
      ->type_name("min|s");
  c.add_flag("--skip-bad-rows", args->SkipBadRows,
             "delimited text: skip data rows that are not numbers (their count is told on standard error) "
             "instead of failing");
}

}  // namespace elx
