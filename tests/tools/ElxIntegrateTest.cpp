// elx integrate: the columns and their units, the threshold from the noise, amounts outside the
// calibrated range, and the JSON form.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ReferenceData.h"
#include "tests/TestUtil.h"
#include "tests/chromatogram/ChromFixture.h"
#include "tests/tools/ElxRun.h"
#include "tests/tools/TwoCompounds.h"

namespace elx {
namespace {

const char* const kHeader =
    "line,peak,name,time_min,start_min,end_min,width_half_min,height,area,area_pct,plates,asymmetry,resolution,"
    "signal_to_noise,amount,amount_unit,extrapolated";

// A CSV of integrate by column name, one map per row.
std::vector<std::map<std::string, std::string>> CsvRows(const std::string& csv) {
  std::vector<std::map<std::string, std::string>> rows;
  const std::vector<std::string> lines = test::Lines(csv);
  if (lines.empty()) return rows;
  const std::vector<std::string> names = test::Split(lines[0], ',');
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = test::Split(lines[i], ',');
    std::map<std::string, std::string> row;
    for (size_t c = 0; c < names.size() && c < f.size(); ++c) row[names[c]] = f[c];
    rows.push_back(std::move(row));
  }
  return rows;
}

// Two compounds, P1 at 200 s and P2 at 400 s, as high as their amounts say (responses 0.2 and
// 0.1 per unit); a standard's method holds its amounts and its sample is marked.
class ElxIntegrate : public test::TElxFixture {
 protected:
  std::string Analysis(const std::string& name, double p1, double p2, bool standard) {
    return test::TwoCompoundAnalysis(Dir / name, p1, p2, standard);
  }
  // A calibration of three standards, 1 to 4 units of P1 and 2 to 8 of P2, fitted linearly.
  std::string Calibration() {
    std::vector<std::string> args = {"calibrate", Dir / "cal.VXC", Analysis("s1.VXF", 1, 2, true),
                                     Analysis("s2.VXF", 2, 4, true), Analysis("s4.VXF", 4, 8, true), "--fit",
                                     "linear"};
    EXPECT_EQ(Run(args).Status, 0);
    return Dir / "cal.VXC";
  }
};

TEST_F(ElxIntegrate, CsvGivesTimesInMinutesAndThePeaksFigures) {
  const std::string doc = Analysis("u.VXF", 3, 5, false);
  const test::TRun r = Run({"integrate", doc, "--csv"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(test::Lines(r.Out).at(0), kHeader);
  const auto rows = CsvRows(r.Out);
  ASSERT_EQ(rows.size(), 2u) << r.Out;
  // Peaks of sigma 4 s at 200 s and 400 s, sampled at 5 Hz (0.0033 min): times to 4 decimals.
  EXPECT_EQ(rows[0].at("time_min"), "3.3333");
  EXPECT_EQ(rows[1].at("time_min"), "6.6667");
  EXPECT_NEAR(std::stod(rows[0].at("width_half_min")), 2.3548 * 4 / 60, 0.001);
  EXPECT_NEAR(std::stod(rows[0].at("plates")), 5.54 * std::pow(200 / (2.3548 * 4), 2), 30);
  EXPECT_NEAR(std::stod(rows[0].at("asymmetry")), 1, 0.02);
  EXPECT_LT(std::stod(rows[0].at("start_min")), 3.3333);
  EXPECT_GT(std::stod(rows[0].at("end_min")), 3.3333);
  EXPECT_EQ(rows[0].at("resolution"), "");  // no peak before the first
  // 200 s apart, each 9.42 s wide at half height: 1.18 * 200 / 18.84.
  EXPECT_NEAR(std::stod(rows[1].at("resolution")), 12.5, 0.1);
  EXPECT_GT(std::stod(rows[0].at("signal_to_noise")), 1000);  // a line without noise
  // Nothing quantitates these peaks: no amount, not 0.
  EXPECT_EQ(rows[0].at("amount"), "");
  EXPECT_EQ(rows[0].at("amount_unit"), "");
  EXPECT_EQ(rows[0].at("extrapolated"), "");

  const test::TRun s = Run({"integrate", doc, "--csv", "--time-unit", "s"});
  ASSERT_EQ(s.Status, 0) << s.Err;
  const auto inSeconds = CsvRows(s.Out);
  ASSERT_EQ(inSeconds.size(), 2u);
  EXPECT_EQ(inSeconds[0].at("time_s"), "200");
  EXPECT_EQ(inSeconds[1].at("time_s"), "400");
  EXPECT_EQ(inSeconds[0].count("time_min"), 0u);

  // The table has the same columns, units in the header.
  const test::TRun t = Run({"integrate", doc});
  ASSERT_EQ(t.Status, 0) << t.Err;
  const std::string head = test::Lines(t.Out).at(0);
  for (const char* column : {"time [min]", "start [min]", "end [min]", "w-half [min]", "plates", "asymmetry",
                             "resolution", "S/N", "amount", "unit"})
    EXPECT_NE(head.find(column), std::string::npos) << column;
  EXPECT_NE(t.Out.find("3.3333"), std::string::npos) << t.Out;
}

TEST_F(ElxIntegrate, WrongUnitOrNoiseFactorIsAUsageError) {
  const std::string doc = Analysis("u.VXF", 3, 5, false);
  struct {
    const char* Name;
    std::vector<std::string> Args;
  } rows[] = {
      {"unit", {"integrate", doc, "--time-unit", "h"}},
      {"factor without --auto-threshold", {"integrate", doc, "--noise-factor", "5"}},
      {"factor not positive", {"integrate", doc, "--auto-threshold", "--noise-factor", "0"}},
      {"csv and json", {"integrate", doc, "--csv", "--json"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const test::TRun r = Run(row.Args);
    EXPECT_EQ(r.Status, 2) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
}

// The single-peak run in detector counts (tests/data/single): its method's fixed height of 0.05
// keeps the noise, the height from the noise keeps the peak alone.
TEST_F(ElxIntegrate, AutoThresholdKeepsTheRealPeakOfACountsRun) {
  std::vector<TChromPoint> pts;
  std::istringstream in(test::ReadTextFile(test::ReferenceDir() / "single" / "trace.txt"));
  for (TChromPoint p; in >> p.X >> p.Y;) pts.push_back(p);
  test::TDocBuilder b;
  b.AddLine("A", pts);
  Set(b.Method(), TVXMObj::BaseMinInterval, 20.0f);
  Set(b.Method(), TVXMObj::MinPeakWidth, 1.0f);
  Set(b.Method(), TVXMObj::MinPeakHeight, 0.05f);
  const std::string doc = b.Save(Dir / "single.VXF");

  const test::TRun fixed = Run({"integrate", doc, "--csv"});
  ASSERT_EQ(fixed.Status, 0) << fixed.Err;
  EXPECT_GT(CsvRows(fixed.Out).size(), 20u);

  const test::TRun derived = Run({"integrate", doc, "--csv", "--auto-threshold"});
  ASSERT_EQ(derived.Status, 0) << derived.Err;
  const auto rows = CsvRows(derived.Out);
  ASSERT_EQ(rows.size(), 1u) << derived.Out;
  EXPECT_EQ(rows[0].at("time_min"), "2");
  EXPECT_EQ(rows[0].at("area_pct"), "100");
  // 52000 counts over a noise of 25.
  EXPECT_NEAR(std::stod(rows[0].at("signal_to_noise")), 52000.0 / 25, 52000.0 / 25 * 0.1);

  // A factor so high that the peak itself stays below it.
  const test::TRun strict = Run({"integrate", doc, "--csv", "--auto-threshold", "--noise-factor", "10000"});
  ASSERT_EQ(strict.Status, 0) << strict.Err;
  EXPECT_EQ(CsvRows(strict.Out).size(), 0u) << strict.Out;
}

TEST_F(ElxIntegrate, AmountsOutsideTheCalibratedRangeAreMarkedAndWarnedOf) {
  const std::string cal = Calibration();
  // P1 at 6 units lies above the standards (1 to 4), P2 at 5 within theirs (2 to 8).
  const std::string doc = Analysis("u.VXF", 6, 5, false);
  const test::TRun r = Run({"integrate", doc, "--calibration", cal, "--csv"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "elx: warning: line A peak 1 (P1): amount " + CsvRows(r.Out).at(0).at("amount") +
                       " is extrapolated, outside the calibrated range\n");
  const auto rows = CsvRows(r.Out);
  ASSERT_EQ(rows.size(), 2u) << r.Out;
  EXPECT_NEAR(std::stod(rows[0].at("amount")), 6, 0.05);
  EXPECT_EQ(rows[0].at("extrapolated"), "1");
  EXPECT_NEAR(std::stod(rows[1].at("amount")), 5, 0.05);
  EXPECT_EQ(rows[1].at("extrapolated"), "");

  // Below the lowest level as well; the table marks the amount and says what the mark means.
  const std::string low = Analysis("low.VXF", 0.5, 5, false);
  const test::TRun t = Run({"integrate", low, "--calibration", cal});
  ASSERT_EQ(t.Status, 0) << t.Err;
  const std::vector<std::string> lines = test::Lines(t.Out);
  ASSERT_EQ(lines.size(), 4u) << t.Out;
  EXPECT_EQ(lines[1].back(), '*') << lines[1];
  EXPECT_NE(lines[2].back(), '*') << lines[2];
  EXPECT_EQ(lines[3], "* extrapolated: outside the calibrated range");
  EXPECT_NE(t.Err.find("peak 1 (P1)"), std::string::npos) << t.Err;
}

TEST_F(ElxIntegrate, JsonHasTheFieldsOfTheCsvForEveryDocument) {
  const std::string cal = Calibration();
  const std::string u1 = Analysis("u1.VXF", 6, 5, false), u2 = Analysis("u2.VXF", 2, 3, false);
  const test::TRun csv = Run({"integrate", u1, u2, "--calibration", cal, "--csv"});
  const test::TRun json = Run({"integrate", u1, u2, "--calibration", cal, "--json"});
  ASSERT_EQ(json.Status, 0) << json.Err;
  const nlohmann::json j = nlohmann::json::parse(json.Out);  // one document
  EXPECT_EQ(j.at("time_unit"), "min");
  const auto rows = CsvRows(csv.Out);
  ASSERT_EQ(j.at("peaks").size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const nlohmann::json& p = j.at("peaks")[i];
    EXPECT_EQ(p.size(), rows[i].size());  // the same fields
    for (const auto& [name, text] : rows[i]) {
      SCOPED_TRACE(name);
      if (name == "file" || name == "line" || name == "name")
        EXPECT_EQ(p.at(name), text);
      else if (name == "extrapolated")
        EXPECT_EQ(p.at(name), text == "1");
      else if (text.empty())
        EXPECT_TRUE(p.at(name).is_null());
      else
        EXPECT_EQ(p.at(name).get<double>(), std::stod(text));  // the same digits
    }
  }
  EXPECT_EQ(j.at("peaks")[0].at("extrapolated"), true);
  EXPECT_EQ(j.at("failed"), nlohmann::json::array());

  // A document that fails is listed, the others are in the peaks, the status is 1.
  const test::TRun some = Run({"integrate", u1, Dir / "missing.VXF", "--json"});
  EXPECT_EQ(some.Status, 1);
  const nlohmann::json k = nlohmann::json::parse(some.Out);
  EXPECT_EQ(k.at("failed"), nlohmann::json::array({Dir / "missing.VXF"}));
  EXPECT_EQ(k.at("peaks").size(), 2u);
}

}  // namespace
}  // namespace elx
