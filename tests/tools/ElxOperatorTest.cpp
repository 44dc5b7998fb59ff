// What elx tells the operator on standard error, and the exit status that goes with it: a
// method file without a method, a quantitation that could not be computed, quantitation errors,
// and the quiet runs.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestUtil.h"
#include "tests/chromatogram/ChromFixture.h"
#include "tools/elx/ConsoleOperator.h"
#include "tools/elx/Progress.h"
#include "tests/tools/ElxRun.h"

namespace elx {
namespace {

class ElxOperator : public test::TElxFixture {
 protected:
  // A document with two peaks that the method names "P1" and "P2", with responses.
  static void TwoPeaks(test::TDocBuilder& b) {
    b.AddLine("A", test::GaussLine(600, 5, {{200, 4, 1.0}, {400, 4, 0.5}}, 0.01));
    Set(b.AddMethodPeak("P1", 200, 20), TVXPRObj::Response, 2.0f);
    Set(b.AddMethodPeak("P2", 400, 20), TVXPRObj::Response, 4.0f);
  }
};

TEST_F(ElxOperator, MethodFileWithoutAMethodIsAnError) {
  test::TDocBuilder doc;
  TwoPeaks(doc);
  doc.Save(Dir / "doc.VXF");
  // A file holding an instrument record only.
  {
    TVXFObj root;
    root.Add(VXIID);
    root.SaveToFile(Dir / "instrument.VXM");
  }
  test::TRun r = Run({"integrate", Dir / "doc.VXF", "--method", Dir / "instrument.VXM", "--csv"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "elx: No method find in file " + (Dir / "instrument.VXM") + "\n");
  EXPECT_EQ(r.Out, "");

  // A file that holds a method is taken, and the run is quiet.
  {
    test::TDocBuilder other;
    other.AddMethodPeak("Renamed", 200, 20);
    other.Save(Dir / "method.VXM");
  }
  r = Run({"integrate", Dir / "doc.VXF", "--method", Dir / "method.VXM", "--csv"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, "");
  EXPECT_NE(r.Out.find("A,1,Renamed,"), std::string::npos) << r.Out;
}

// The amounts of a calibration file that is missing: the table is written with the amounts
// empty, the reason goes to standard error once, and the command fails. That holds when the
// method asks for amounts and when elx computes them because the method is calibrated.
TEST_F(ElxOperator, MissingCalibrationFileFailsAfterTheTable) {
  const std::string missing = Dir / "missing.VXC";
  struct {
    const char* Name;
    bool CalcAmounts;
  } cases[] = {{"the method asks for amounts", true}, {"calibrated method, amounts left to elx", false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TDocBuilder b;
    TwoPeaks(b);
    Set(b.Method(), TVXMObj::CalcAmounts, c.CalcAmounts);
    Set(b.Method(), TVXMObj::UseCalibrationFile, true);
    Set(b.Method(), TVXMObj::CalibrationFileName, missing);
    b.Save(Dir / "doc.VXF");
    test::TRun r = Run({"integrate", Dir / "doc.VXF", "--csv"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "elx: Calibration File Not Found: " + missing + "\n");
    auto rows = test::Lines(r.Out);
    EXPECT_EQ(rows.size(), 3u) << r.Out;
    for (size_t i = 1; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].rfind("A," + std::to_string(i) + ",P" + std::to_string(i) + ",", 0), 0u) << rows[i];
      EXPECT_EQ(rows[i].back(), ',') << "amount not empty: " << rows[i];
    }
  }
}

// A quantitation error is logged and raised; the operator sees it once, after the table.
TEST_F(ElxOperator, QuantitationErrorIsShownOnce) {
  test::TDocBuilder b;
  TwoPeaks(b);
  Set(b.Method(), TVXMObj::CalcAmounts, true);
  Set(b.Method(), TVXMObj::UseInternalStandard, true);  // but no peak is the internal standard
  b.Save(Dir / "doc.VXF");
  test::TRun r = Run({"integrate", Dir / "doc.VXF", "--csv"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "elx: Data Error: No Internal Standard Specified  - in calculate amounts\n");
  EXPECT_EQ(test::Lines(r.Out).size(), 3u) << r.Out;
}

TEST_F(ElxOperator, ComputedAmountsExitQuietly) {
  test::TDocBuilder b;
  TwoPeaks(b);
  Set(b.Method(), TVXMObj::CalcAmounts, true);
  b.Save(Dir / "doc.VXF");
  test::TRun r = Run({"integrate", Dir / "doc.VXF", "--csv"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, "");
  auto rows = test::Lines(r.Out);
  ASSERT_EQ(rows.size(), 3u) << r.Out;
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> f = test::Split(rows[i], ',');
    EXPECT_TRUE(f.size() > 14 && !f[14].empty()) << "amount empty: " << rows[i];
  }
}

// Debug lines of the log (saving with DebugLogging) are not shown.
TEST_F(ElxOperator, DebugLinesStayOffStandardError) {
  Settings("[Environment]\nVXObjFileVersion=0\nDebugLogging=1\n");
  test::WriteBytes(Dir / "view.ASC", "VXV begin\r\nend\r\n");
  test::TRun r = Run({"convert", Dir / "view.ASC", Dir / "view.VXV"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, "");
}

// The services elx installs: what reaches standard error and how questions are answered.
TEST(ConsoleOperator, ShowsWhatTheOperatorWouldSeeAndAnswersSafely) {
  struct {
    const char* Name;
    std::function<int(TConsoleOperator&)> Call;
    int Answer;
    std::string Err;
  } cases[] = {
      {"error box", [](TConsoleOperator& o) { return o.Prompt(TPromptKind::Error, "Broken", TPromptButtons::OK); },
       prOK, "elx: Broken\n"},
      {"information box",
       [](TConsoleOperator& o) { return o.Prompt(TPromptKind::Information, "No method find in file m", TPromptButtons::OK); },
       prOK, "elx: No method find in file m\n"},
      {"yes/no question is declined",
       [](TConsoleOperator& o) { return o.Prompt(TPromptKind::Confirmation, "Discard data?", TPromptButtons::YesNo); },
       prNo, "elx: Discard data? (answered No)\n"},
      {"question with cancel is cancelled",
       [](TConsoleOperator& o) {
         return o.Prompt(TPromptKind::Confirmation, "File modified, save changes? x", TPromptButtons::YesNoCancel);
       },
       prCancel, "elx: File modified, save changes? x (answered Cancel)\n"},
      {"error log line",
       [](TConsoleOperator& o) {
         o.Log("ERR: TAcqData: disk full");
         return 0;
       },
       0, "elx: TAcqData: disk full\n"},
      {"other log lines",
       [](TConsoleOperator& o) {
         o.Log("DEB: TVXObj(VXA).SaveToFile(x)");
         o.Log("UsrDataIndex: old=0 new=1");
         o.Log("TVXObj.RenameFile - retry succeeded.");
         return 0;
       },
       0, ""},
      {"a logged and shown failure once",
       [](TConsoleOperator& o) {
         o.Log("ERR: Calibration File Not Found: c.VXC");
         return o.Prompt(TPromptKind::Error, "Calibration File Not Found: c.VXC", TPromptButtons::OK);
       },
       prOK, "elx: Calibration File Not Found: c.VXC\n"},
      {"a text naming its file is not named twice",
       [](TConsoleOperator& o) {
         o.SetSubject("b.VXF");
         o.Log("ERR: b.VXF: line \"G\": point 3: signal is not a number");
         o.Prompt(TPromptKind::Error, "b.VXF: line \"G\": point 3: signal is not a number", TPromptButtons::OK);
         return o.Prompt(TPromptKind::Error, "Broken", TPromptButtons::OK);
       },
       prOK, "elx: b.VXF: line \"G\": point 3: signal is not a number\nelx: b.VXF: Broken\n"},
      {"installed as the services",
       [](TConsoleOperator& o) {
         TScopedServices scope(o.Services(Services()));
         LogLine("ERR: logged");
         return Ask(TPromptKind::Confirmation, "Sure?", TPromptButtons::YesNo);
       },
       prNo, "elx: logged\nelx: Sure? (answered No)\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::ostringstream err;
    TConsoleOperator console(err);
    EXPECT_EQ(c.Call(console), c.Answer);
    EXPECT_EQ(err.str(), c.Err);
  }
}

// -q leaves errors, warnings and what the program would show in a box; -v adds the log's lines
// and the progress of every batch.
TEST(ConsoleOperator, QuietAndVerboseRuns) {
  const struct {
    const char* Name;
    TVerbosity Verbosity;
    std::string Err;
  } rows[] = {
      {"quiet", TVerbosity::Quiet, "elx: Broken\nelx: No method find in file m\nelx: failed\n"},
      {"normal", TVerbosity::Normal, "elx: Broken\nelx: No method find in file m\nelx: 2 files read\nelx: failed\n"},
      {"verbose", TVerbosity::Verbose,
       "elx: 1/2 a.VXF\nelx: 2/2 b.VXF\nelx: Broken\nelx: No method find in file m\nelx: 2 files read\nelx: log: "
       "UsrDataIndex: old=0 new=1\nelx: failed\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    std::ostringstream err;
    TConsoleOperator console(err);
    console.SetVerbosity(row.Verbosity);
    {
      TProgress progress(err, false, 2);
      TProgressOnConsole bound(console, progress);
      progress.Step(1, "a.VXF");
      progress.Step(2, "b.VXF");
    }
    console.Prompt(TPromptKind::Error, "Broken", TPromptButtons::OK);
    console.Prompt(TPromptKind::Information, "No method find in file m", TPromptButtons::OK);
    console.Inform("2 files read");
    console.Log("UsrDataIndex: old=0 new=1");
    console.Log("ERR: failed");
    EXPECT_EQ(err.str(), row.Err);
  }
}

}  // namespace
}  // namespace elx
