#include "tools/elx/RecordFiles.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>

#include "core/VXFObj.h"
#include "tools/elx/Command.h"
#include "tools/elx/ForeignFiles.h"

namespace elx {

namespace {

struct TFileArgs {
  std::string In, Out;
  std::vector<std::string> Tags;
};

int Dump(const TFileArgs& a, TCommandRun& run) {
  if (a.In.empty()) throw TUsageError("dump: wrong number of arguments");
  TVXFObj root;
  root.LoadFromFile(a.In);
  TVXMemoryStream ms;
  root.SaveToStream(ms, soText);
  run.Out.write(reinterpret_cast<const char*>(ms.Bytes().data()), std::streamsize(ms.Size()));
  return 0;
}

int Convert(const TFileArgs& a) {
  if (a.In.empty() || a.Out.empty()) throw TUsageError("convert: wrong number of arguments");
  if (!IsRecordFileName(a.In) || !IsRecordFileName(a.Out)) {
    ConvertThroughDocument(a.In, a.Out);
    return 0;
  }
  TVXFObj root;
  root.LoadFromFile(a.In);
  root.SaveToFile(a.Out);
  return 0;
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
  auto dump = std::make_shared<TFileArgs>();
  CLI::App& d = commands.Add(
      "dump", "the text form of a record file on standard output",
      [dump](TCommandRun& run) { return Dump(*dump, run); }, "wrong number of arguments");
  d.add_option("FILE", dump->In, "any record file (binary or text form)");

  auto convert = std::make_shared<TFileArgs>();
  CLI::App& c = commands.Add(
      "convert", "load IN and save it as OUT (text form when OUT ends in .ASC); a foreign data file on either\n"
      "side goes through a chromatogram document: imported, or its first data line exported",
      [convert](TCommandRun&) { return Convert(*convert); }, "wrong number of arguments");
  c.add_option("IN", convert->In, "the record file to read");
  c.add_option("OUT", convert->Out, "the file to write, in its text form when it ends in .ASC");

  auto created = std::make_shared<TFileArgs>();
  CLI::App& n = commands.Add("new", "a file of new records of the given tags, in that order, with their defaults",
                             [created](TCommandRun&) { return New(*created); });
  n.add_option("FILE", created->Out, "the file to write");
  n.add_option("TAG", created->Tags, "record tags (VXA, VXM, UCP, ...)");
}

}  // namespace elx
