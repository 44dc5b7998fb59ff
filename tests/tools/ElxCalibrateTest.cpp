// elx calibrate on synthetic standards, and elx integrate of unknowns made the same way with that
// calibration, one document or several at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "chromatogram/CalData.h"
#include "chromatogram/print/CalibrationPlot.h"
#include "core/VXObjFields.h"
#include "tests/TestUtil.h"
#include "tests/chromatogram/ChromFixture.h"
#include "tests/tools/ElxRun.h"
#include "tools/elx/Method.h"

namespace elx {
namespace {

// Two compounds: P1 at 200 s and P2 at 400 s, each peak as high as its amount says (a
// detector's response of 0.2 and 0.1 per unit of amount).
struct TAmounts {
  double P1, P2;
};

class ElxCalibrate : public test::TElxFixture {
 protected:
  enum TKind { kUnknown, kStandard, kUnmarkedStandard };
  // Where the analyses' own methods expect the peaks (a compound of amount 0 has no peak).
  double P1Time = 200, P2Time = 400;
  std::string P1Unit;  // the unit of P1's amounts on the analyses' method peaks (P2 names none)
  // An analysis of the two compounds. A standard's method knows the amounts it holds, and its
  // sample is marked as calibration standard (unless it is left unmarked); an unknown's method
  // only names the peaks.
  std::string Analysis(const std::string& name, TAmounts a, TKind kind) {
    test::TDocBuilder b;
    b.AddLine("A", test::GaussLine(600, 5, {{200, 4, 0.2 * a.P1}, {400, 4, 0.1 * a.P2}}, 0.01));
    TVXObj& p1 = b.AddMethodPeak("P1", P1Time, 20);
    Set(p1, TVXPRObj::Amount, float(kind != kUnknown ? a.P1 : 0));
    Set(p1, TVXPRObj::AmountUnit, P1Unit);
    Set(b.AddMethodPeak("P2", P2Time, 20), TVXPRObj::Amount, float(kind != kUnknown ? a.P2 : 0));
    Set(b.Sample(), TVXAObj::CalibrationStandard, kind == kStandard);
    return b.Save(Dir / name);
  }
  std::vector<std::string> ThreeStandards() {
    return {Analysis("std1.VXF", {1, 2}, kStandard), Analysis("std2.VXF", {2, 4}, kStandard),
            Analysis("std4.VXF", {4, 8}, kStandard)};
  }
  test::TRun Calibrate(const std::vector<std::string>& standards, std::vector<std::string> options) {
    std::vector<std::string> args = {"calibrate", Dir / "cal.VXC"};
    args.insert(args.end(), standards.begin(), standards.end());
    args.insert(args.end(), options.begin(), options.end());
    return Run(args);
  }
};

// The CSV rows of calibrate by peak name: levels, fit, response, a0..a3, r2.
std::map<std::string, std::vector<std::string>> CalibrationRows(const std::string& csv) {
  std::map<std::string, std::vector<std::string>> rows;
  const std::vector<std::string> lines = test::Lines(csv);
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> f = test::Split(lines[i], ',');
    rows[f[0]] = std::vector<std::string>(f.begin() + 1, f.end());
  }
  return rows;
}

TEST_F(ElxCalibrate, ComposesTheStandardsIntoCurves) {
  struct {
    const char* Name;
    std::vector<std::string> Options;
    std::string Fit;
    bool R2Defined;
  } rows[] = {
      {"three standards: a straight line by default", {}, "Linear", true},
      {"none: the average response factor", {"--fit", "none"}, "None", false},
      {"linear", {"--fit", "linear"}, "Linear", true},
      {"point to point", {"--fit", "p2p", "--origin", "compute"}, "PointToPoint", true},
      {"quadratic by height", {"--fit", "quadratic", "--base", "height"}, "Quadratic", true},
  };
  const std::vector<std::string> standards = ThreeStandards();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    std::vector<std::string> options = row.Options;
    options.push_back("--csv");
    const test::TRun r = Calibrate(standards, options);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(test::Lines(r.Out).at(0), "name,levels,fit,response,a0,a1,a2,a3,r2");
    const auto peaks = CalibrationRows(r.Out);
    ASSERT_EQ(peaks.size(), 2u) << r.Out;
    for (const char* name : {"P1", "P2"}) {
      SCOPED_TRACE(name);
      const std::vector<std::string>& p = peaks.at(name);
      ASSERT_EQ(p.size(), 8u);
      EXPECT_EQ(p[0], "3");  // levels
      EXPECT_EQ(p[1], row.Fit);
      EXPECT_EQ(p[7].empty(), !row.R2Defined);
      if (row.R2Defined) {
        EXPECT_GT(std::stod(p[7]), 0.9999);
      }
    }

    // The file holds what was printed: the sources, the defaults and the curves.
    TCalData cal(Dir / "cal.VXC", TDataFile::dmReadOnly);
    EXPECT_EQ(cal.Sources().Count(), 3);
    EXPECT_EQ(cal.ComposedPeaks().FieldByName("CurveFitType").GetText(), row.Fit);
    for (int i = 0; i < cal.ComposedPeaks().Count(); ++i) {
      TVXObj& p = *cal.ComposedPeaks().Child(i);
      EXPECT_EQ(Get(p, TUCPRObj::FromFileCount), 3);
      EXPECT_EQ(p.FieldByName("CurveFitType").GetText(), row.Fit);
    }
  }
}

// The table: per peak its curve and R², then its levels with the standard each came from, in
// rising response, the amount the curve gives back for it and the residual.
TEST_F(ElxCalibrate, TableShowsTheCurveAndItsLevels) {
  const test::TRun r = Calibrate(ThreeStandards(), {});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::vector<std::string> lines = test::Lines(r.Out);
  ASSERT_EQ(lines.size(), 19u) << r.Out;
  EXPECT_EQ(lines[0], "calibration " + (Dir / "cal.VXC"));
  EXPECT_EQ(lines[2], "P1 (line A): linear, response area, origin ignored, 3 levels");
  EXPECT_EQ(lines[3], "  amount = a0 + a1·area");
  EXPECT_EQ(lines[4].rfind("  a0 = ", 0), 0u) << lines[4];
  EXPECT_NE(lines[4].find("   a1 = "), std::string::npos) << lines[4];
  ASSERT_EQ(lines[5].rfind("  R² = ", 0), 0u) << lines[5];
  EXPECT_GT(std::stod(lines[5].substr(8)), 0.9999);
  EXPECT_EQ(lines[6].substr(0, 28), "  standard                  ");
  const char* files[] = {"std1.VXF", "std2.VXF", "std4.VXF"};
  const double amounts[] = {1, 2, 4};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(files[i]);
    std::istringstream words(lines[size_t(7 + i)]);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    ASSERT_EQ(w.size(), 5u) << "standard, amount, response, back-calculated, residual: " << lines[size_t(7 + i)];
    EXPECT_EQ(w[0], Dir / files[i]);
    EXPECT_EQ(std::stod(w[1]), amounts[i]);
    EXPECT_NEAR(std::stod(w[3]), amounts[i], 0.005 * amounts[i]);
    EXPECT_LT(std::fabs(std::stod(w[4])), 0.5);
  }
  EXPECT_EQ(lines[11], "P2 (line A): linear, response area, origin ignored, 3 levels");
}

// The same in one JSON document, also for the average response factor.
TEST_F(ElxCalibrate, JsonGivesTheSameFields) {
  const std::vector<std::string> standards = ThreeStandards();
  struct {
    const char* Name;
    std::vector<std::string> Options;
    std::string Fit;
    size_t Coefficients;
  } rows[] = {{"linear", {"--json"}, "linear", 2},
              {"quadratic by height", {"--json", "--fit", "quadratic", "--base", "height"}, "quadratic", 3},
              {"point to point", {"--json", "--fit", "p2p"}, "p2p", 0},
              {"average response factor", {"--json", "--fit", "none"}, "none", 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const test::TRun r = Calibrate(standards, row.Options);
    EXPECT_EQ(r.Status, 0) << r.Err;
    const nlohmann::json j = nlohmann::json::parse(r.Out, nullptr, false);
    if (j.is_discarded() || !j.contains("peaks")) {
      ADD_FAILURE() << r.Out;
      continue;
    }
    EXPECT_EQ(j["calibration"], Dir / "cal.VXC");
    EXPECT_EQ(j["written"], true);
    EXPECT_EQ(j["standards"].size(), 3u);
    EXPECT_EQ(j["peaks"].size(), 2u);
    for (const auto& p : j["peaks"]) {
      EXPECT_EQ(p["fit"], row.Fit);
      EXPECT_EQ(p["levels"], 3);
      EXPECT_EQ(p["coefficients"].size(), row.Coefficients);
      EXPECT_EQ(p["r2"].is_null(), row.Fit == "none");
      EXPECT_TRUE(p["error"].is_null());
      EXPECT_EQ(p["level_table"].size(), 3u);
      double previous = 0;
      for (const auto& l : p["level_table"]) {
        EXPECT_GT(l["response"].get<double>(), previous);  // rising response
        previous = l["response"].get<double>();
        EXPECT_NEAR(l["back_calculated"].get<double>(), l["amount"].get<double>(), 0.01 * l["amount"].get<double>());
        EXPECT_LT(std::fabs(l["residual_pct"].get<double>()), 1.0);
      }
    }
    if (row.Fit == "none") {
      EXPECT_EQ(j["peaks"][0]["fit_description"], "none (average response factor)");
    }
  }
}

// The unit of the amounts named on the standards' method peaks goes into the composed peak and is
// shown with its levels, on its curve's amount axis and with the amounts the curve gives an
// unknown (whose own method names none); a peak without a unit shows none.
TEST_F(ElxCalibrate, TheAmountUnitGoesWithTheAmounts) {
  P1Unit = "mg/mL";
  const std::vector<std::string> standards = ThreeStandards();
  const test::TRun table = Calibrate(standards, {});
  ASSERT_EQ(table.Status, 0) << table.Err;
  const std::vector<std::string> lines = test::Lines(table.Out);
  ASSERT_EQ(lines.size(), 19u) << table.Out;
  EXPECT_EQ(lines[2].rfind("P1 ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[6], "  standard                 amount [mg/mL]       response  back-calculated  residual %");
  EXPECT_EQ(lines[11].rfind("P2 ", 0), 0u) << lines[11];
  EXPECT_EQ(lines[15], "  standard                       amount       response  back-calculated  residual %");

  const test::TRun json = Calibrate(standards, {"--json"});
  ASSERT_EQ(json.Status, 0) << json.Err;
  const nlohmann::json j = nlohmann::json::parse(json.Out, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << json.Out;
  ASSERT_EQ(j["peaks"].size(), 2u);
  EXPECT_EQ(j["peaks"][0]["name"], "P1");
  EXPECT_EQ(j["peaks"][0]["amount_unit"], "mg/mL");
  EXPECT_TRUE(j["peaks"][1]["amount_unit"].is_null()) << j["peaks"][1];

  TCalData cal(Dir / "cal.VXC", TDataFile::dmReadOnly);
  EXPECT_EQ(Get(*cal.ComposedPeaks().Child(0), TUCPRObj::AmountUnit), "mg/mL");
  const std::vector<TCurvePlot> plots = CurvePlots(cal);
  ASSERT_EQ(plots.size(), 2u);
  EXPECT_EQ(plots[0].AmountTitle, "amount [mg/mL]");
  EXPECT_EQ(plots[1].AmountTitle, "amount");

  const std::string withUnit = Analysis("u_unit.VXF", {3, 5}, kUnknown);
  P1Unit.clear();
  const std::string withoutUnit = Analysis("u.VXF", {3, 5}, kUnknown);
  struct {
    const char* Name;
    std::string File;
    std::vector<std::string> Options;
    bool P1Amount;
    std::string P1Unit;
  } rows[] = {{"the calibration's unit", withoutUnit, {"--calibration", Dir / "cal.VXC"}, true, "mg/mL"},
              {"no amount, no unit", withUnit, {}, false, ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    std::vector<std::string> args = {"integrate", row.File, "--json"};
    args.insert(args.end(), row.Options.begin(), row.Options.end());
    const test::TRun r = Run(args);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const nlohmann::json peaks = nlohmann::json::parse(r.Out, nullptr, false)["peaks"];
    ASSERT_EQ(peaks.size(), 2u) << r.Out;
    EXPECT_EQ(peaks[0]["amount"].is_null(), !row.P1Amount) << peaks[0];
    if (row.P1Unit.empty())
      EXPECT_TRUE(peaks[0]["amount_unit"].is_null()) << peaks[0];
    else
      EXPECT_EQ(peaks[0]["amount_unit"], row.P1Unit);
    EXPECT_TRUE(peaks[1]["amount_unit"].is_null()) << peaks[1];
  }
}

// A curve needing more levels than there are standards fails before anything is saved, saying
// how many it needs; the standards are not touched.
TEST_F(ElxCalibrate, ACurveNeedingMoreLevelsThanStandardsFailsBeforeAnythingIsSaved) {
  const std::vector<std::string> standards = ThreeStandards();
  const std::vector<uint8_t> before = test::ReadBytes(standards[0]);
  struct {
    const char* Name;
    std::vector<std::string> Standards;
    std::vector<std::string> Options;
    std::string Err;
  } rows[] = {
      {"cubic on three", standards, {"--fit", "cubic"}, "elx: cubic needs 4 levels, 3 given (one level per standard)\n"},
      {"quadratic on two", {standards[0], standards[1]}, {"--fit", "quadratic", "--csv"},
       "elx: quadratic needs 3 levels, 2 given (one level per standard)\n"},
      {"cubic on two and the origin", {standards[0], standards[1]}, {"--fit", "cubic", "--origin", "compute"},
       "elx: cubic needs 4 levels, 2 given and the origin (one level per standard)\n"},
      {"linear on one", {standards[0]}, {"--fit", "linear", "--json"},
       "elx: linear needs 2 levels, 1 given (one level per standard)\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const test::TRun r = Calibrate(row.Standards, row.Options);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, row.Err);
    EXPECT_EQ(r.Out, "");
    EXPECT_FALSE(std::filesystem::exists(Dir / "cal.VXC"));
    EXPECT_EQ(test::ReadBytes(standards[0]), before);
  }
}

// A peak found in fewer standards than its curve needs: reported in words, the table written,
// the calibration not.
TEST_F(ElxCalibrate, ACurveThatCannotBeFittedLeavesTheCalibrationUnwritten) {
  std::vector<std::string> standards = {Analysis("std1.VXF", {1, 2}, kStandard),
                                        Analysis("std2.VXF", {2, 4}, kStandard),
                                        Analysis("std4.VXF", {4, 0}, kStandard)};
  const test::TRun r = Calibrate(standards, {"--fit", "quadratic"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("elx: Calibration: curve of P2 not fitted: quadratic needs 3 levels, 2 given\n"),
            std::string::npos)
      << r.Err;
  EXPECT_NE(r.Err.find("elx: " + (Dir / "cal.VXC") + " not written: a curve could not be fitted\n"), std::string::npos)
      << r.Err;
  EXPECT_EQ(r.Err.find("ComposePeaks"), std::string::npos) << r.Err;
  EXPECT_NE(r.Out.find("P2 (line A): quadratic, response area, origin ignored, 2 levels\n"
                       "  not fitted: quadratic needs 3 levels, 2 given\n"),
            std::string::npos)
      << r.Out;
  EXPECT_FALSE(std::filesystem::exists(Dir / "cal.VXC"));
}

// The standards integrated with the method given: their own methods expect the peaks where
// there are none, and the known amounts stay with the standards.
TEST_F(ElxCalibrate, MethodGivenKeepsTheStandardsKnownAmounts) {
  P1Time = 100;
  P2Time = 500;
  const std::vector<std::string> standards = ThreeStandards();
  const test::TRun own = Calibrate(standards, {});
  EXPECT_EQ(own.Status, 1);
  EXPECT_NE(own.Err.find("elx: " + standards[0] + ": no peak found for P1, whose amount is known"), std::string::npos)
      << own.Err;
  EXPECT_FALSE(std::filesystem::exists(Dir / "cal.VXC"));

  P1Time = 200;
  P2Time = 400;
  const std::string method = Analysis("method.VXF", {0, 0}, kUnknown);
  const test::TRun r = Calibrate(standards, {"--method", method, "--csv"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const auto peaks = CalibrationRows(r.Out);
  ASSERT_EQ(peaks.size(), 2u) << r.Out;
  EXPECT_EQ(peaks.at("P1").at(0), "3");
  EXPECT_GT(std::stod(peaks.at("P1").at(7)), 0.9999);
  // Saved with the method and their amounts.
  TAcqData saved(standards[2], TDataFile::dmReadOnly);
  TVXObj* p1 = FindMethodPeak(saved.MethodPeaks(), "P1");
  ASSERT_NE(p1, nullptr);
  EXPECT_EQ(Get(*p1, TVXPRObj::X), 200.0f);
  EXPECT_EQ(Get(*p1, TVXPRObj::Amount), 4.0f);
}

// Files whose sample is not marked as calibration standard are skipped (and named), unless
// --all-files takes them; their mark stays as it was.
TEST_F(ElxCalibrate, FilesThatAreNoStandardsNeedAllFiles) {
  std::vector<std::string> files = ThreeStandards();
  files.push_back(Analysis("plain.VXF", {8, 16}, kUnmarkedStandard));
  const std::vector<uint8_t> plainBefore = test::ReadBytes(files.back());
  const test::TRun skipped = Calibrate(files, {"--fit", "linear", "--csv"});
  ASSERT_EQ(skipped.Status, 0) << skipped.Err;
  EXPECT_EQ(skipped.Err, "elx: " + files.back() + ": not a calibration standard, skipped (--all-files takes it)\n");
  EXPECT_EQ(CalibrationRows(skipped.Out).at("P1").at(0), "3");
  EXPECT_EQ(test::ReadBytes(files.back()), plainBefore);  // a file skipped is not touched

  const test::TRun all = Calibrate(files, {"--fit", "linear", "--csv", "--all-files"});
  ASSERT_EQ(all.Status, 0) << all.Err;
  EXPECT_EQ(all.Err, "");
  const auto peaks = CalibrationRows(all.Out);
  EXPECT_EQ(peaks.at("P1").at(0), "4");
  EXPECT_GT(std::stod(peaks.at("P1").at(7)), 0.9999);
  TAcqData plain(files.back(), TDataFile::dmReadOnly);
  EXPECT_FALSE(Get(plain.Sample(), TVXAObj::CalibrationStandard));
}

TEST_F(ElxCalibrate, FailuresAndUsage) {
  const std::vector<std::string> standards = ThreeStandards();
  // Only files that are no standards: nothing to compose, nothing written.
  const test::TRun none = Calibrate({Analysis("u.VXF", {1, 1}, kUnknown)}, {});
  EXPECT_EQ(none.Status, 1);
  EXPECT_NE(none.Err.find("elx: no calibration standard among the files given\n"), std::string::npos) << none.Err;
  EXPECT_FALSE(std::filesystem::exists(Dir / "cal.VXC"));
  // A standard that cannot be read fails the command before anything is saved.
  const test::TRun missing = Calibrate({standards[0], Dir / "none.VXF"}, {});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_EQ(missing.Err.rfind("elx: " + (Dir / "none.VXF") + ": ", 0), 0u) << missing.Err;
  EXPECT_FALSE(std::filesystem::exists(Dir / "cal.VXC"));

  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{"--fit", "spline"}, {"--base", "volume"}, {"--origin"}}) {
    SCOPED_TRACE(options[0]);
    const test::TRun r = Calibrate(standards, options);
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err.rfind("elx: calibrate: ", 0), 0u) << r.Err;
  }
  EXPECT_EQ(Run({"calibrate", Dir / "cal.VXC"}).Status, 2);
}

// Unknowns quantitated with the calibration: the composed curves, or one standard analysis as
// the method's calibration file.
TEST_F(ElxCalibrate, IntegrateWithTheCalibrationGivesTheTrueAmounts) {
  const std::vector<std::string> standards = ThreeStandards();
  ASSERT_EQ(Calibrate(standards, {"--fit", "linear"}).Status, 0);
  const TAmounts truth[] = {{3, 5}, {1.5, 7}};
  const std::vector<std::string> unknowns = {Analysis("u1.VXF", truth[0], kUnknown),
                                             Analysis("u2.VXF", truth[1], kUnknown)};
  struct {
    const char* Name;
    std::string Calibration;
  } rows[] = {{"composed calibration", Dir / "cal.VXC"}, {"standard analysis", standards[1]}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    for (size_t u = 0; u < unknowns.size(); ++u) {
      const test::TRun r = Run({"integrate", unknowns[u], "--calibration", row.Calibration, "--csv"});
      ASSERT_EQ(r.Status, 0) << r.Err;
      EXPECT_EQ(r.Err, "");
      const std::vector<std::string> lines = test::Lines(r.Out);
      ASSERT_EQ(lines.size(), 3u) << r.Out;
      EXPECT_EQ(lines[0], "line,peak,name,time_min,start_min,end_min,width_half_min,height,area,area_pct,plates,asymmetry,resolution,signal_to_noise,amount,amount_unit,extrapolated");
      const double expected[] = {truth[u].P1, truth[u].P2};
      for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = test::Split(lines[i], ',');
        ASSERT_EQ(f.size(), 17u) << lines[i];
        EXPECT_EQ(f[2], "P" + std::to_string(i));
        EXPECT_NEAR(std::stod(f[14]), expected[i - 1], 0.005 * expected[i - 1]) << lines[i];
      }
    }
  }
}

TEST_F(ElxCalibrate, SeveralDocumentsInOneCall) {
  ASSERT_EQ(Calibrate(ThreeStandards(), {"--fit", "linear"}).Status, 0);
  const std::string u1 = Analysis("u1.VXF", {3, 5}, kUnknown), u2 = Analysis("u2.VXF", {1.5, 7}, kUnknown);

  const test::TRun csv = Run({"integrate", u1, u2, "--calibration", Dir / "cal.VXC", "--csv"});
  ASSERT_EQ(csv.Status, 0) << csv.Err;
  EXPECT_EQ(csv.Err, "");
  std::vector<std::string> lines = test::Lines(csv.Out);
  ASSERT_EQ(lines.size(), 5u) << csv.Out;
  EXPECT_EQ(lines[0], "file,line,peak,name,time_min,start_min,end_min,width_half_min,height,area,area_pct,plates,asymmetry,resolution,signal_to_noise,amount,amount_unit,extrapolated");
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind((i <= 2 ? u1 : u2) + ",A," + std::to_string(i <= 2 ? i : i - 2) + ",P", 0), 0u)
        << lines[i];
  }

  // The table form: each document under its name. A document that fails is reported under its
  // name, the others are written, and the command fails.
  const std::string missing = Dir / "missing.VXF";
  const test::TRun table = Run({"integrate", u1, missing, u2});
  EXPECT_EQ(table.Status, 1);
  EXPECT_EQ(table.Err.rfind("elx: " + missing + ": ", 0), 0u) << table.Err;
  EXPECT_EQ(test::Lines(table.Err).size(), 1u) << table.Err;
  lines = test::Lines(table.Out);
  ASSERT_EQ(lines.size(), 10u) << table.Out;
  EXPECT_EQ(lines[0], u1 + ":");
  EXPECT_EQ(lines[1].rfind("line ", 0), 0u);
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], u2 + ":");
}

TEST_F(ElxCalibrate, MissingCalibrationFileIsOneError) {
  const std::string u1 = Analysis("u1.VXF", {3, 5}, kUnknown), u2 = Analysis("u2.VXF", {1.5, 7}, kUnknown);
  const test::TRun r = Run({"integrate", u1, u2, "--calibration", Dir / "none.VXC", "--csv"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "elx: Calibration File Not Found: " + (Dir / "none.VXC") + "\n");
  EXPECT_EQ(r.Out, "");
}

}  // namespace
}  // namespace elx
