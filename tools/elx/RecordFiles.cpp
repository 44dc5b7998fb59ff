/*
 * Registers three subcommands that work on record files: dump prints the text form of a loaded
 * file, convert loads and saves files again through ConvertFiles, and new writes a file of default
 * records for the given tags. Each command owns a shared TFileArgs that CLI11 fills while parsing
 * and that the command's lambda reads only when it runs, so parsing must finish before the
 * callback.
 */
#include "tools/elx/RecordFiles.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "core/VXFObj.h"
#include "tools/elx/Command.h"
#include "tools/elx/ForeignFiles.h"

namespace elx {

namespace {

// Option targets for all three commands; each command fills only the fields its options name.
struct TFileArgs {
  std::string In, Out;
  std::vector<std::string> Tags;
  TFileBatch Batch;
};

int Dump(const TFileArgs& a, TCommandRun& run) {
  // When FILE is omitted, CLI11 leaves In empty.
  if (a.In.empty()) throw TUsageError("dump: wrong number of arguments");
  TVXFObj root;
  root.LoadFromFile(a.In);
  TVXMemoryStream ms;
  // Saving to memory first lets the text form go to the command's output as one block.
  root.SaveToStream(ms, soText);
  run.Out.write(reinterpret_cast<const char*>(ms.Bytes().data()), std::streamsize(ms.Size()));
  return 0;
}

void ConvertRecords(const std::string& in, const std::string& out) {
  TVXFObj root;
  root.LoadFromFile(in);
  // An empty file reads as a root without records, which would be written as an empty file.
  if (root.Count() == 0) throw std::runtime_error("No record in " + in + ": nothing to convert");
  root.SaveToFile(out);
}

int Convert(const TFileArgs& a, TCommandRun& run) {
  // Without --out-dir, exactly IN and OUT are needed; with it, any number of inputs goes on to
  // ConvertFiles.
  if (a.Batch.OutDir.empty() && a.Batch.Files.size() != 2) throw TUsageError("convert: wrong number of arguments");
  // ConvertRecords is the step ConvertFiles applies to each file.
  return ConvertFiles(a.Batch, run, &ConvertRecords);
}

// A file of new records with their defaults, one per tag, at the top level in the given order.
int New(const TFileArgs& a) {
  if (a.Out.empty() || a.Tags.empty()) throw TUsageError("new: a file name and at least one record tag are needed");
  TVXFObj root;
  for (const std::string& tag : a.Tags) {
    // A tag has at most four characters: a longer text names no record type.
    if (tag.size() > 4) throw EVXObj(root.RecID(), TVXObjError::InvalidRecID, "Invalid RecID " + tag);
    root.Add(StrToRecID(tag));
  }
  root.SaveToFile(a.Out);
  return 0;
}

}  // namespace

void AddRecordFileCommands(TCommands& commands) {
  // The shared_ptr keeps the arguments alive inside the stored lambda after this function returns.
  auto dump = std::make_shared<TFileArgs>();
  CLI::App& d = commands.Add(
      "dump", "the text form of a record file on standard output",
      [dump](TCommandRun& run) { return Dump(*dump, run); }, "wrong number of arguments");
  d.add_option("FILE", dump->In, "any record file (binary or text form)");

  auto convert = std::make_shared<TFileArgs>();
  CLI::App& c = commands.Add(
      "convert", "load IN and save it as OUT (text form when OUT ends in .ASC); a foreign data file on either\n"
      "side goes through a chromatogram document: imported, or its data lines exported",
      [convert](TCommandRun& run) { return Convert(*convert, run); });
  c.add_option("FILES", convert->Batch.Files,
               "IN OUT, or IN... with --out-dir; \"-\" as IN: delimited text from standard input; \"-\" as OUT: "
               "the text form of a document (or the format of --to) to standard output");
  c.add_option("--out-dir", convert->Batch.OutDir, "write one file per input into this folder, named after the input")
      ->type_name("DIR");
  c.add_option("--to", convert->Batch.OutExt,
               "the extension of the files written with --out-dir or to standard output (.ASC, .VXF, .CSV, .CDF, ...)")
      ->type_name("EXT");

  auto created = std::make_shared<TFileArgs>();
  CLI::App& n = commands.Add("new", "a file of new records of the given tags, in that order, with their defaults",
                             [created](TCommandRun&) { return New(*created); });
  n.add_option("FILE", created->Out, "the file to write");
  n.add_option("TAG", created->Tags, "record tags (VXA, VXM, UCP, ...)");
}

}  // namespace elx
