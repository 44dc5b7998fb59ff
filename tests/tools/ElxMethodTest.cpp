// elx method new / method peak, and elx set marking a calibration standard with its known
// amounts: a calibration set up without editing a record by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "chromatogram/AcqData.h"
#include "core/VXFObj.h"
#include "core/VXObjFields.h"
#include "tests/TestUtil.h"
#include "tests/chromatogram/ChromFixture.h"
#include "tests/tools/ElxRun.h"
#include "tools/elx/Method.h"

namespace elx {
namespace {

class ElxMethod : public test::TElxFixture {
 protected:
  // A run of two compounds at 2 and 5 minutes; its method names no peak.
  std::string Document(const std::string& name) {
    // The two peaks at 120 and 300 are the 2 and 5 minutes named above;
    // NewMethodFromTheDocumentsPeaks expects the method's X near these same two values, and "A" is
    // the only line, which later tests pass to --line.
    test::TDocBuilder b;
    b.AddLine("A", test::GaussLine(600, 5, {{120, 4, 1.0}, {300, 4, 0.5}}, 0.01));
    return b.Save(Dir / name);
  }
  std::string Field(const std::string& file, const std::string& address) {
    const test::TRun r = Run({"get", file, address});
    EXPECT_EQ(r.Status, 0) << address << ": " << r.Err;
    // elx get ends its answer with one line break, which is cut off here; an empty answer is
    // returned as it is, since size() - 1 on an empty string would wrap round to the largest
    // size_t.
    return r.Out.empty() ? r.Out : r.Out.substr(0, r.Out.size() - 1);
  }
};

TEST_F(ElxMethod, NewMethodWithNamedPeaks) {
  const std::string m = Dir / "m.VXM";
  ASSERT_EQ(Run({"method", "new", m}).Status, 0);
  // The window is given with a decimal comma: "0,3" is read back as "0.30" below, so the comma is
  // taken as a decimal separator.
  test::TRun r = Run({"method", "peak", m, "lactose", "--time", "6.2", "--window", "0,3", "--amount-unit", "mg/mL"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  // A peak that is accepted prints nothing on either stream.
  EXPECT_EQ(r.Out + r.Err, "");
  // glucose is given no amount unit, so its AmountUnit reads back empty below, and it is the one
  // internal standard until --no-istd clears it.
  ASSERT_EQ(Run({"method", "peak", m, "glucose", "--time", "8.5", "--istd", "--line", "RI"}).Status, 0);
  // A second call changes the peak it names, and only what it is given.
  ASSERT_EQ(Run({"method", "peak", m, "lactose", "--time", "6.25"}).Status, 0);

  // The address picks the VXPR record under the method's VXP whose PeakName field is lactose, and
  // then one field of it.
  const std::string lactose = "/VXM:.VXP:.VXPR:PeakName=lactose";
  // 6.25 comes from the second call, while the window and unit below still hold what the first
  // call gave.
  EXPECT_EQ(Field(m, lactose + ".X"), "6.25");
  EXPECT_EQ(Field(m, lactose + ".Window"), "0.30");
  EXPECT_EQ(Field(m, lactose + ".InternalStandard"), "False");
  EXPECT_EQ(Field(m, lactose + ".AmountUnit"), "mg/mL");
  EXPECT_EQ(Field(m, "/VXM:.VXP:.VXPR:PeakName=glucose.AmountUnit"), "");
  EXPECT_EQ(Field(m, "/VXM:.VXP:.VXPR:PeakName=glucose.InternalStandard"), "True");
  EXPECT_EQ(Field(m, "/VXM:.VXP:.VXPR:PeakName=glucose.DataName"), "RI");

  // The method is one a document takes: a run is integrated with it and its peaks are named.
  const std::string doc = Document("run.VXF");
  // The peaks are moved to 2 and 5 minutes, where Document puts its two compounds, so that the
  // method can name them.
  ASSERT_EQ(Run({"method", "peak", m, "lactose", "--time", "2", "--window", "0.2"}).Status, 0);
  // --no-istd takes glucose's mark away, and --line A points it at the document's only line
  // instead of RI.
  ASSERT_EQ(Run({"method", "peak", m, "glucose", "--time", "5", "--no-istd", "--line", "A"}).Status, 0);
  r = Run({"integrate", doc, "--method", m, "--csv"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  // In the CSV the name column sits between two commas, so finding ",lactose," shows the method
  // named a peak of the run.
  EXPECT_NE(r.Out.find(",lactose,"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find(",glucose,"), std::string::npos) << r.Out;
}

TEST_F(ElxMethod, NewMethodFromTheDocumentsPeaks) {
  const std::string doc = Document("run.VXF");
  // The bytes are taken before the run so that the file can be shown to be left byte for byte as
  // it was.
  const std::vector<uint8_t> before = test::ReadBytes(doc);
  const std::string m = Dir / "m.VXM";
  const test::TRun r = Run({"method", "new", m, "--from", doc});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(test::ReadBytes(doc), before);  // the document is only read
  TVXFObj root;
  // The new method is read back through the record classes directly, not through elx get, to check
  // the raw fields.
  root.LoadFromFile(m);
  TVXObj* method = nullptr;
  ASSERT_TRUE(root.FindDescendant(VXMID, 1, method));
  TVXObj& peaks = *method->FindChild(VXPID);
  TVXObj* p1 = FindMethodPeak(peaks, "P1");
  TVXObj* p2 = FindMethodPeak(peaks, "P2");
  // On failure the names the method does hold are printed.
  ASSERT_TRUE(p1 && p2) << MethodPeakNames(peaks);
  EXPECT_NEAR(Get(*p1, TVXPRObj::X), 120, 1);
  EXPECT_NEAR(Get(*p2, TVXPRObj::X), 300, 1);
  // Nothing gives a window here, so it is derived from the document and only checked to be above
  // 0.
  EXPECT_GT(Get(*p1, TVXPRObj::Window), 0);
  // The peak keeps the name of the line it was found on.
  EXPECT_EQ(Get(*p1, TVXPRObj::DataName), "A");
}

// What a method peak cannot hold is refused naming the option or field; the file stays as it was.
TEST_F(ElxMethod, RefusedPeaks) {
  const std::string m = Dir / "m.VXM";
  // lactose is made the internal standard first, so that the last row can try to add a second one.
  ASSERT_EQ(Run({"method", "new", m}).Status, 0);
  ASSERT_EQ(Run({"method", "peak", m, "lactose", "--time", "6.2", "--istd"}).Status, 0);
  // Every refused row must leave these bytes unchanged.
  const std::vector<uint8_t> before = test::ReadBytes(m);
  struct {
    const char* Name;
    std::vector<std::string> Args;
    std::string Err;
  } rows[] = {
      {"a new peak without its time",
       {"sucrose"},
       "elx: " + m + ": the method has no peak sucrose; a new peak needs its time (--time MIN)\n"},
      {"a time that is no number",
       {"sucrose", "--time", "six"},
       "elx: --time six: not a time in minutes that the peak's field X can hold (0 up to 5.6e36)\n"},
      {"a negative time",
       {"sucrose", "--time", "-1"},
       "elx: --time -1: not a time in minutes that the peak's field X can hold (0 up to 5.6e36)\n"},
      {"a time too large for the field",
       {"sucrose", "--time", "1e40"},
       "elx: --time 1e40: not a time in minutes that the peak's field X can hold (0 up to 5.6e36)\n"},
      {"a window of 0",
       {"lactose", "--window", "0"},
       "elx: --window 0: not a time in minutes that the peak's field Window can hold (more than 0 up to 5.6e36)\n"},
      {"a name too long",
       {std::string(41, 'x'), "--time", "1"},
       "elx: peak name \"" + std::string(41, 'x') + "\" is longer than the 40 characters the field PeakName holds\n"},
      {"an amount unit too long",
       {"lactose", "--amount-unit", "milligram/litre"},
       "elx: amount unit \"milligram/litre\" is longer than the 12 characters the field AmountUnit holds\n"},
      {"a second internal standard",
       {"sucrose", "--time", "3", "--istd"},
       "elx: " + m + ": lactose is the internal standard already (method peak FILE NAME --no-istd)\n"},
  };
  // A value the method cannot hold ends with status 1 and exactly the message of its row.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    std::vector<std::string> args = {"method", "peak", m};
    args.insert(args.end(), row.Args.begin(), row.Args.end());
    const test::TRun r = Run(args);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, row.Err);
    EXPECT_EQ(test::ReadBytes(m), before);
  }
  // Command lines that cannot be run: usage errors, nothing written.
  struct {
    const char* Name;
    std::vector<std::string> Args;
    std::string Err;
  } usage[] = {
      {"no action", {"method"}, "elx: method: ACTION is required\n"},
      {"an unknown action", {"method", "change", m}, "elx: method: ACTION: change not in {new,peak}\n"},
      {"peak without its name", {"method", "peak", m}, "elx: method peak: a method file and a peak name are needed\n"},
      {"an option of peak given to new",
       {"method", "new", m, "--time", "3"},
       "elx: method new: --time is an option of method peak\n"},
      {"a name given to new", {"method", "new", m, "lactose"}, "elx: method new: unexpected argument lactose\n"},
      {"an amount unit given to new",
       {"method", "new", m, "--amount-unit", "mg"},
       "elx: method new: --amount-unit is an option of method peak\n"},
      {"a window without a document",
       {"method", "new", m, "--window", "1"},
       "elx: method new: --window goes with --from\n"},
      {"--from given to peak",
       {"method", "peak", m, "x", "--from", m},
       "elx: method peak: --from is an option of method new\n"},
  };
  // Usage errors end with status 2, unlike the refused values above.
  for (const auto& row : usage) {
    SCOPED_TRACE(row.Name);
    const test::TRun r = Run(row.Args);
    EXPECT_EQ(r.Status, 2);
    // Only the first line is compared, because more text can follow it on the error stream.
    EXPECT_EQ(r.Err.substr(0, r.Err.find('\n') + 1), row.Err) << r.Err;
    EXPECT_EQ(test::ReadBytes(m), before);
  }
}

// set --standard --amount: the mark and the known amounts, on the method peaks of the document,
// kept when the document takes a method; a run of it then calibrates.
TEST_F(ElxMethod, SetMarksAStandardAndItsAmounts) {
  const std::string m = Dir / "m.VXM";
  ASSERT_EQ(Run({"method", "new", m}).Status, 0);
  ASSERT_EQ(Run({"method", "peak", m, "c1", "--time", "2", "--amount-unit", "mg/mL"}).Status, 0);
  ASSERT_EQ(Run({"method", "peak", m, "c2", "--time", "5"}).Status, 0);
  const std::string doc = Document("std.VXF");
  // "c2=1,25" uses a decimal comma and is stored as 1.25; --method, --standard and --amount are
  // given in one call.
  test::TRun r = Run({"set", doc, "--method", m, "--standard", "--amount", "c1=2.5", "c2=1,25"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out + r.Err, "");
  // The standard's mark lies on the analysis record itself, while the amounts lie on the
  // document's own copy of the method peaks below.
  EXPECT_EQ(Field(doc, "/VXA:.CalibrationStandard"), "True");
  EXPECT_EQ(Field(doc, "/VXA:.VXM:.VXP:.VXPR:PeakName=c1.Amount"), "2.5");
  // c1's unit is not given to set: it comes from the method peak made with --amount-unit.
  EXPECT_EQ(Field(doc, "/VXA:.VXM:.VXP:.VXPR:PeakName=c1.AmountUnit"), "mg/mL");
  EXPECT_EQ(Field(doc, "/VXA:.VXM:.VXP:.VXPR:PeakName=c2.Amount"), "1.25");

  // Another method of the same peaks: the known amounts stay; one it lacks is said to be lost.
  ASSERT_EQ(Run({"method", "peak", m, "c2", "--time", "5.1"}).Status, 0);
  // Taking the changed method again brings in c2's new time, 5.10, and keeps the amount of 1.25
  // set before.
  r = Run({"set", doc, "--method", m});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Field(doc, "/VXA:.VXM:.VXP:.VXPR:PeakName=c2.X"), "5.10");
  EXPECT_EQ(Field(doc, "/VXA:.VXM:.VXP:.VXPR:PeakName=c2.Amount"), "1.25");
  const std::string other = Dir / "other.VXM";
  ASSERT_EQ(Run({"method", "new", other}).Status, 0);
  ASSERT_EQ(Run({"method", "peak", other, "c1", "--time", "2"}).Status, 0);
  // A lost amount is only warned of: the status stays 0 and the method is taken.
  r = Run({"set", doc, "--method", other});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, "elx: the method of " + other + " has no peak c2: its known amount is not kept\n");
  // c1, which the other method has, keeps its amount of 2.5.
  EXPECT_EQ(Field(doc, "/VXA:.VXM:.VXP:.VXPR:PeakName=c1.Amount"), "2.5");

  // The standard calibrates with the amounts it was given.
  r = Run({"calibrate", Dir / "cal.VXC", doc, "--json"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Out.find("\"fit\": \"none\""), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("\"amount\": 2.5"), std::string::npos) << r.Out;
}

// Amounts that the field cannot hold, and names the method has no peak for, are refused
// naming the field or the peak; the document stays as it was.
TEST_F(ElxMethod, SetRefusesWhatTheAmountCannotHold) {
  const std::string m = Dir / "m.VXM";
  ASSERT_EQ(Run({"method", "new", m}).Status, 0);
  ASSERT_EQ(Run({"method", "peak", m, "c1", "--time", "2"}).Status, 0);
  const std::string doc = Document("std.VXF");
  // The document takes the method before its bytes are taken, so each row is compared with a
  // document that has peak c1.
  ASSERT_EQ(Run({"set", doc, "--method", m}).Status, 0);
  const std::vector<uint8_t> before = test::ReadBytes(doc);
  struct {
    const char* Name;
    std::string Amount;
    int Status;
    std::string Err;
  } rows[] = {
      {"too large for a single-precision field", "c1=1e40", 1,
       "elx: --amount c1=1e40: the field Amount holds a number from 0 to 3.4e38, not \"1e40\"\n"},
      {"negative", "c1=-2", 1, "elx: --amount c1=-2: the field Amount holds a number from 0 to 3.4e38, not \"-2\"\n"},
      {"not a number", "c1=two", 1,
       "elx: --amount c1=two: the field Amount holds a number from 0 to 3.4e38, not \"two\"\n"},
      {"not finite", "c1=nan", 1,
       "elx: --amount c1=nan: the field Amount holds a number from 0 to 3.4e38, not \"nan\"\n"},
      {"a peak the method lacks", "lactose=2", 1,
       "elx: " + doc +
           ": the method has no peak lactose (its peaks: c1); add it with \"elx method peak\" and take that "
           "method with --method FILE.VXM\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // No --method is given here: the amounts are checked against the method the document already
    // holds.
    const test::TRun r = Run({"set", doc, "--standard", "--amount", row.Amount});
    EXPECT_EQ(r.Status, row.Status);
    EXPECT_EQ(r.Err, row.Err);
    EXPECT_EQ(test::ReadBytes(doc), before);
  }
  // "c1" has no '=', so it is a usage error with status 2 rather than a refused value.
  const test::TRun usage = Run({"set", doc, "--amount", "c1"});
  EXPECT_EQ(usage.Status, 2);
  // rfind with position 0 only checks that the message starts the error text, since more can
  // follow it.
  EXPECT_EQ(usage.Err.rfind("elx: set: --amount c1 is not NAME=VALUE\n", 0), 0u) << usage.Err;
  EXPECT_EQ(test::ReadBytes(doc), before);
}

}  // namespace
}  // namespace elx
