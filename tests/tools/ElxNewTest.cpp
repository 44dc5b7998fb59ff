/*
 * Checks elx new: one file is made from every registered record type, its dump is compared record
 * by record with the fields and defaults of freshly created records, and some defaults are checked
 * by value. The dump is then converted back and must give the same bytes, and bad tags or missing
 * arguments must be refused without a file being written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/VXObj.h"
#include "core/VXRegistry.h"
#include "records/Register.h"
#include "tests/TestUtil.h"
#include "tests/tools/ElxRun.h"

namespace elx {
namespace {

// Every registered record type, in the order of the registry's list.
std::vector<std::string> AllTags() {
  // The registry is filled before its list of tags is read.
  RegisterRecordTypes();
  std::vector<std::string> tags;
  for (TRecID tag : RegisteredTags()) tags.push_back(RecIDToStr(tag));
  return tags;
}

class ElxNew : public test::TElxFixture {};

// The lines of one top-level record of a dump: "TAG begin", its field lines, "end".
std::vector<std::vector<std::string>> RecordsOfDump(const std::string& dump) {
  std::vector<std::vector<std::string>> records;
  std::istringstream in(dump);
  std::string line;
  while (std::getline(in, line)) {
    // A carriage return at the end of a line is dropped, so dumps with CRLF endings split the same
    // way.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Indented lines belong to the record opened last and are kept without their leading spaces;
    // "end" lines are skipped, and any other line opens a new record.
    if (line.empty() || line[0] == ' ') {
      if (!records.empty()) records.back().push_back(line.substr(line.find_first_not_of(' ')));
    } else if (line != "end") {
      records.push_back({line});
    }
  }
  return records;
}

TEST_F(ElxNew, EveryTypeIsSavedWithItsDefaultsAndConvertsBackToTheSameBytes) {
  const std::vector<std::string> allTags = AllTags();
  std::vector<std::string> args = {"new", Dir / "all.VXF"};
  args.insert(args.end(), allTags.begin(), allTags.end());
  test::TRun made = Run(args);
  ASSERT_EQ(made.Status, 0) << made.Err;

  test::TRun dump = Run({"dump", Dir / "all.VXF"});
  ASSERT_EQ(dump.Status, 0) << dump.Err;
  // Every record in the order given, except the filtered data that is never saved.
  RegisterRecordTypes();
  std::vector<std::unique_ptr<TVXObj>> fresh;
  std::vector<std::string> unsaved;
  for (const std::string& tag : allTags) {
    fresh.push_back(CreateRecord(StrToRecID(tag)));
    // Records flagged rfTransient are not written, so they are taken off the list of records the
    // dump should hold.
    if (fresh.back()->HasFlags(rfTransient)) {
      unsaved.push_back(tag);
      fresh.pop_back();
    }
  }
  // VXAF has to be among the records left out.
  EXPECT_NE(std::find(unsaved.begin(), unsaved.end(), "VXAF"), unsaved.end());
  auto records = RecordsOfDump(dump.Out);
  ASSERT_EQ(records.size(), fresh.size());
  for (size_t i = 0; i < fresh.size(); ++i) {
    SCOPED_TRACE(fresh[i]->TagText());
    // Every stored field of the type, in order, with the value a new record has.
    std::vector<std::string> expected = {fresh[i]->TagText() + " begin"};
    // Only stored fields are expected; a field of type Method is listed with an empty value rather
    // than its text.
    for (int k = 0; k < fresh[i]->Desc().StoredFieldCount(); ++k) {
      const TVXObjFldDesc& f = fresh[i]->Desc().Field(k);
      std::string value = f.Type() == TVXFieldType::Method ? std::string() : fresh[i]->GetFieldText(f);
      expected.push_back(f.Name() + "=" + value);
    }
    EXPECT_EQ(records[i], expected);
  }

  // Some defaults as the record types promise them.
  struct {
    const char* Tag;
    const char* Line;
  } defaults[] = {
      {"VXA", "MultiplyFactor=1"},    {"VXI", "DataWaitTimeout=5"}, {"VXI", "FileMask=Sample*"},
      {"UDLR", "Color=16711680"},     {"UDLR", "PointTimeInterval=40"}, {"VXVO", "ShowData=True"},
      {"VXVO", "ShowPeaks=False"},    {"VXM", "BaseMaxDiff=0.005"}, {"VXPR", "Window=10"},
      {"AAA", "AAAName=AAA"},         {"AAA", "DET_TEMP1RQ=1210"},  {"UCFR", "Weight=1"},
      {"VXSR", "SampleState=sasWaiting"}, {"VXAD", "Flags=1098907684"},
  };
  for (auto& d : defaults) {
    SCOPED_TRACE(std::string(d.Tag) + ": " + d.Line);
    // The check runs in a lambda because ASSERT_NE returns only from the function it is in, so a
    // missing tag ends this entry alone and the loop goes on.
    [&] {
      auto record = std::find_if(records.begin(), records.end(), [&](const std::vector<std::string>& r) {
        return r[0] == std::string(d.Tag) + " begin";
      });
      ASSERT_NE(record, records.end());
      EXPECT_NE(std::find(record->begin(), record->end(), d.Line), record->end());
    }();
  }

  // The dump is written as text and converted back to a binary file, which must match all.VXF.
  test::WriteBytes(Dir / "all.ASC", dump.Out);
  test::TRun back = Run({"convert", Dir / "all.ASC", Dir / "back.VXF"});
  ASSERT_EQ(back.Status, 0) << back.Err;
  std::vector<uint8_t> original = test::ReadBytes(Dir / "all.VXF"), converted = test::ReadBytes(Dir / "back.VXF");
  auto diff = std::mismatch(original.begin(), original.end(), converted.begin(), converted.end());
  // Both iterators must reach their ends, so files of different lengths fail even if one is the
  // start of the other.
  EXPECT_TRUE(diff.first == original.end() && diff.second == converted.end())
      << "sizes " << original.size() << " and " << converted.size() << ", first difference at byte "
      << (diff.first - original.begin());
}

TEST_F(ElxNew, RefusesUnknownTagsAndMissingArguments) {
  struct {
    std::vector<std::string> Args;
    int Status;
    const char* Message;
  } cases[] = {
      {{"new", "x.VXF", "VXA", "ABCD"}, 1, "elx: VXF 4003 Invalid RecID ABCD\n"},
      {{"new", "x.VXF", "VXF"}, 1, "elx: VXF 4003 Invalid RecID VXF\n"},
      {{"new", "x.VXF", "AB"}, 1, "elx: VXF 4003 Invalid RecID AB\n"},
      {{"new", "x.VXF", "VXADX"}, 1, "elx: VXF 4003 Invalid RecID VXADX\n"},
      {{"new", "x.VXF"}, 2, "elx: new: a file name and at least one record tag are needed\nusage: elx"},
      {{"new"}, 2, "elx: new: a file name and at least one record tag are needed\nusage: elx"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Args.size() > 2 ? c.Args.back() : std::to_string(c.Args.size()) + " arguments");
    std::vector<std::string> args = c.Args;
    // The file name is moved into the test's directory; with only "new" there is no name to move.
    if (args.size() > 1) args[1] = Dir / args[1];
    test::TRun r = Run(args);
    EXPECT_EQ(r.Status, c.Status);
    // A substring is searched for, because the usage text goes on after the message.
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    EXPECT_FALSE(std::filesystem::exists(Dir / "x.VXF"));
  }
}

}  // namespace
}  // namespace elx
