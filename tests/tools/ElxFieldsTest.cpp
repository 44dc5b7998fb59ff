// elx get and elx set: fields read and written through the display texts of the record window.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "core/VXFObj.h"
#include "core/VXObjFields.h"
#include "records/Register.h"
#include "tests/TestUtil.h"
#include "tests/chromatogram/ChromFixture.h"
#include "tests/tools/ElxRun.h"
#include "tools/elx/Fields.h"

namespace elx {
namespace {

class ElxFields : public test::TElxFixture {
 protected:
  std::string Doc, Cal;

  void SetUp() override {
    TElxFixture::SetUp();
    // A document with a method of two named peaks, one whose name holds a '.', and a read-only
    // instrument.
    test::TDocBuilder b;
    Set(b.Sample(), TVXAObj::SampleName, std::string("S1"));
    b.AddMethodPeak("P1", 120, 20);
    b.AddMethodPeak("P2", 240, 20);
    b.AddMethodPeak("a.b", 360, 20);
    b.Instrument().SetFlag(rfReadOnly, true);
    Doc = b.Save(Dir / "doc.VXF");
    // A calibration with its defaults record.
    TVXFObj root;
    root.Add(VXCID)->Add(UCPID);
    Cal = Dir / "cal.VXC";
    root.SaveToFile(Cal);
  }
  // The raw text (as stored) of a field at a path of a file.
  static std::string Stored(const std::string& file, const std::string& path, const std::string& field) {
    RegisterRecordTypes();
    TVXFObj root;
    root.LoadFromFile(file);
    TVXObj* r = root.FindObj(path);
    return r ? r->GetFieldText(field) : "<no record " + path + ">";
  }
};

// Each row sets one field and reads it back: the display text given is what get shows, and
// the file holds the value the record window would have stored.
TEST_F(ElxFields, SetStoresWhatTheRecordWindowWouldAndGetShowsIt) {
  struct {
    const char* Name;
    bool Calibration;  // the calibration file, else the document
    std::string Path, Field, Text, Shown, Raw;
  } rows[] = {
      {"enumeration by its shown name", true, "/VXC:.UCP:", "CurveFitType", "Linear", "Linear", "cfLinear"},
      {"enumeration, other field", true, "/VXC:.UCP:", "OriginUse", "CurvePassThrough", "CurvePassThrough",
       "ouCurvePassThrough"},
      {"scaled value in minutes, stored in seconds", false, "/VXA:.VXM:", "BaseMinInterval", "0.5", "0.50", "30"},
      {"text with blanks", false, "/VXA:", "SampleDesc", "first run, 2 ul", "first run, 2 ul", "first run, 2 ul"},
      {"boolean", false, "/VXA:", "CalibrationStandard", "True", "True", "True"},
      {"child record by key", false, "/VXA:.VXM:.VXP:.VXPR:PeakName=P2", "Amount", "2.5", "2.5", "2.5"},
      {"record whose name holds a dot", false, "/VXA:.VXM:.VXP:.VXPR:PeakName=\"a.b\"", "X", "7.25", "7.25", "435"},
      {"file name typed instead of browsed", false, "/VXA:", "TemplateFileName", "/data/t1", "/data/t1", "/data/t1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::string file = row.Calibration ? Cal : Doc;
    const std::string address = row.Path + "." + row.Field;
    const test::TRun set = Run({"set", file, address + "=" + row.Text});
    EXPECT_EQ(set.Status, 0) << set.Err;
    EXPECT_EQ(set.Out + set.Err, "");
    const test::TRun get = Run({"get", file, address});
    EXPECT_EQ(get.Status, 0) << get.Err;
    EXPECT_EQ(get.Out, row.Shown + "\n");
    EXPECT_EQ(Stored(file, row.Path, row.Field), row.Raw);
  }
}

TEST_F(ElxFields, SeveralAssignmentsInOneCall) {
  const test::TRun set = Run({"set", Doc, "/VXA:.SampleName=S2", "/VXA:SampleName=S2.VXM:.CalcAmounts=True",
                        "/VXA:.VXM:.VXP:.VXPR:PeakName=P1.PeakName=Renamed"});
  ASSERT_EQ(set.Status, 0) << set.Err;
  EXPECT_EQ(Stored(Doc, "/VXA:", "SampleName"), "S2");
  EXPECT_EQ(Stored(Doc, "/VXA:.VXM:", "CalcAmounts"), "True");
  EXPECT_EQ(Stored(Doc, "/VXA:.VXM:.VXP:.VXPR:PeakName=Renamed", "X"), "120");
}

TEST_F(ElxFields, GetOfARecordListsItsFields) {
  const test::TRun r = Run({"get", Doc, "/VXA:.VXM:.VXP:.VXPR:PeakName=P2"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::vector<std::string> lines;
  std::istringstream in(r.Out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // Every field of the peak, in the order of its type, each with its display text.
  EXPECT_EQ(lines.size(), size_t(TVXPRObj().Fields().Count()));
  for (const char* line : {"X\t4.00", "PeakName\tP2", "Window\t0.33", "InternalStandard\tFalse"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << " in\n" << r.Out;
}

// --json: the field's display text, or every field of the record, in one document.
TEST_F(ElxFields, GetAsJson) {
  const test::TRun one = Run({"get", Doc, "/VXA:.VXM:.VXP:.VXPR:PeakName=P2.X", "--json"});
  ASSERT_EQ(one.Status, 0) << one.Err;
  EXPECT_EQ(nlohmann::json::parse(one.Out),
            nlohmann::json({{"file", Doc}, {"path", "/VXA:.VXM:.VXP:.VXPR:PeakName=P2"}, {"field", "X"}, {"value", "4.00"}}));

  const test::TRun all = Run({"get", Doc, "/VXA:.VXM:.VXP:.VXPR:PeakName=P2", "--json"});
  ASSERT_EQ(all.Status, 0) << all.Err;
  const nlohmann::json j = nlohmann::json::parse(all.Out);
  EXPECT_EQ(j.at("path"), "/VXA:.VXM:.VXP:.VXPR:PeakName=P2");
  EXPECT_EQ(j.at("fields").size(), size_t(TVXPRObj().Fields().Count()));
  EXPECT_EQ(j.at("fields").at("PeakName"), "P2");
  EXPECT_EQ(j.at("fields").at("InternalStandard"), "False");

  // A stored method without the noise threshold's fields reads them as off.
  const test::TRun off = Run({"get", Doc, "/VXA:.VXM:.AutoPeakHeight", "--json"});
  EXPECT_EQ(nlohmann::json::parse(off.Out).at("value"), "False");

  const test::TRun none = Run({"get", Doc, "/VXA:.VXM:.NoSuchField", "--json"});
  EXPECT_EQ(none.Status, 1);
  EXPECT_EQ(none.Out, "");
}

// In operator mode enumerations show their shown names and only editable fields are set; with
// UserMode=0 in the settings (SysOp mode) the value names and every stored field.
TEST_F(ElxFields, SysOpModeShowsValueNamesAndSetsEveryField) {
  ASSERT_EQ(Run({"set", Cal, "/VXC:.UCP:.ResponseBase=Height"}).Status, 0);
  EXPECT_EQ(Run({"get", Cal, "/VXC:.UCP:.ResponseBase"}).Out, "Height\n");
  EXPECT_EQ(Run({"set", Doc, "/VXA:.VXM:.VXP:.VXPR:PeakName=P1.AreaSize=3"}).Status, 1);

  Settings("[Environment]\nVXObjFileVersion=0\nUserMode=0\n");
  EXPECT_EQ(Run({"get", Cal, "/VXC:.UCP:.ResponseBase"}).Out, "rbHeight\n");
  EXPECT_EQ(Run({"set", Cal, "/VXC:.UCP:.ResponseBase=rbArea"}).Status, 0);
  EXPECT_EQ(Stored(Cal, "/VXC:.UCP:", "ResponseBase"), "rbArea");
  EXPECT_EQ(Run({"set", Doc, "/VXA:.VXM:.VXP:.VXPR:PeakName=P1.AreaSize=3"}).Status, 0);
  EXPECT_EQ(Stored(Doc, "/VXA:.VXM:.VXP:.VXPR:PeakName=P1", "AreaSize"), "3");
}

// A set that fails says why on one line and leaves the file as it was, byte for byte, also when
// assignments before the failing one were taken.
TEST_F(ElxFields, FailedSetLeavesTheFileUntouched) {
  struct {
    const char* Name;
    std::vector<std::string> Assignments;
    std::string Err;
  } rows[] = {
      {"no such record", {"/VXA:.VXM:.VXP:.VXPR:PeakName=P9.Amount=1"},
       "elx: no record /VXA:.VXM:.VXP:.VXPR:PeakName=P9\n"},
      {"no such field", {"/VXA:.Colour=1"}, "elx: no field Colour in VXA /VXA:\n"},
      {"number refused", {"/VXA:.VXM:.BaseMinInterval=half"},
       "elx: /VXA:.VXM:.BaseMinInterval: 'half' is not a valid floating point value\n"},
      {"enumeration refused", {"/VXA:.VXM:.CalcAmounts=Perhaps"},
       "elx: /VXA:.VXM:.CalcAmounts: 'Perhaps' is not a valid Boolean value\n"},
      {"field not editable", {"/VXA:.VXM:.VXP:.VXPR:PeakName=P1.AreaSize=3"},
       "elx: /VXA:.VXM:.VXP:.VXPR:PeakName=P1.AreaSize is read-only\n"},
      {"a text longer than its field", {"/VXA:.VXM:.VXP:.VXPR:PeakName=P1.AmountUnit=milligram/litre"},
       "elx: /VXA:.VXM:.VXP:.VXPR:PeakName=P1.AmountUnit: \"milligram/litre\" is longer than the 12 characters the "
       "field AmountUnit holds\n"},
      {"read-only record", {"/VXA:.VXI:.DataWaitTimeout=9"},
       "elx: /VXA:.VXI:.DataWaitTimeout is in a read-only record\n"},
      {"a later assignment fails", {"/VXA:.SampleName=Changed", "/VXA:.VXM:.Nothing=1"},
       "elx: no field Nothing in VXM /VXA:.VXM:\n"},
  };
  const std::vector<uint8_t> before = test::ReadBytes(Doc);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    std::vector<std::string> args = {"set", Doc};
    args.insert(args.end(), row.Assignments.begin(), row.Assignments.end());
    const test::TRun r = Run(args);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, row.Err);
    EXPECT_EQ(test::ReadBytes(Doc), before);
  }
  // Reading an unknown record or field fails the same way.
  EXPECT_EQ(Run({"get", Doc, "/VXA:.VXM:.Nothing"}).Err, "elx: no field Nothing in VXM /VXA:.VXM:\n");
  EXPECT_EQ(Run({"get", Doc, "/VXQ:"}).Err, "elx: no record /VXQ:\n");
}

TEST_F(ElxFields, MalformedArgumentsAreUsageErrors) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"set", Doc}, {"set", Doc, "/VXA:.SampleName"}, {"set", Doc, "SampleName=x"}, {"get", Doc}}) {
    SCOPED_TRACE(args.back());
    const test::TRun r = Run(args);
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err.rfind("elx: " + args[0] + ": ", 0), 0u) << r.Err;
    EXPECT_NE(r.Err.find("\nusage: elx " + args[0] + " "), std::string::npos) << r.Err;
  }
}

// The '.' between a path and its field is the last one outside double quotes.
TEST(FieldAddress, SplitsAtTheLastDotOutsideQuotes) {
  struct {
    std::string Text;
    bool Ok;
    std::string Path, Field;
  } rows[] = {
      {"/VXA:.SampleName", true, "/VXA:", "SampleName"},
      {"/VXA:S1.VXAD:Line1.DataName", true, "/VXA:S1.VXAD:Line1", "DataName"},
      {"/VXA:\"a.b\".SampleName", true, "/VXA:\"a.b\"", "SampleName"},
      {"/VXA:\"a.Name\"", false, "", ""},
      {"/VXA:.VXAD:Line1", false, "", ""},
      {"/VXA:.VXPR:PeakName=P1", false, "", ""},
      {"SampleName", false, "", ""},
      {"/VXA:.", false, "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Text);
    TFieldAddress a;
    EXPECT_EQ(SplitFieldAddress(row.Text, a), row.Ok);
    if (row.Ok) {
      EXPECT_EQ(a.Path, row.Path);
      EXPECT_EQ(a.Field, row.Field);
    }
  }
}

}  // namespace
}  // namespace elx
