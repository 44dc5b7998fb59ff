// elx with foreign data files: import from delimited text, convert in both directions, and the
// whole quantitation of a batch from CSV files without a window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chromatogram/AcqData.h"
#include "core/VXObjFields.h"
#include "tests/TestUtil.h"
#include "tests/chromatogram/ChromFixture.h"
#include "tests/chromatogram/Traces.h"
#include "tests/tools/ElxRun.h"

namespace elx {
namespace {

// The points of a document's data line.
std::vector<TChromPoint> PointsOf(const std::string& file, int line = 0) {
  TAcqData doc(file, TDataFile::dmReadOnly);
  std::vector<TChromPoint> pts;
  doc.SelectLine(line);
  doc.SeekPoint(0);
  for (TChromPoint p; doc.ReadPoint(p);) pts.push_back(p);
  return pts;
}

class ElxForeign : public test::TElxFixture {
 protected:
  // A delimited export as another data system writes it: a metadata block naming the sample, a
  // header, the time in minutes and a detector signal with one Gaussian peak per entry.
  std::string Csv(const std::string& name, const std::string& sample, const std::vector<test::TGauss>& peaks) {
    std::string text = "[Header]\r\nSample Name,\"" + sample + "\"\r\nInstrument,LC 2\r\n\r\n[Data]\r\nTime (min),Signal (mAU)\r\n";
    for (const TChromPoint& p : test::GaussLine(600, 5, peaks, 0.01)) {
      char row[64];
      std::snprintf(row, sizeof row, "%.6f,%.7g\r\n", double(p.X) / 60.0, double(p.Y));
      text += row;
    }
    test::WriteBytes(Dir / name, text);
    return Dir / name;
  }
};

TEST_F(ElxForeign, ImportTakesTheSignalTheSampleNameAndTheMethod) {
  test::TDocBuilder b;
  b.AddLine("A", test::GaussLine(10, 1, {}));
  b.AddMethodPeak("C", 200, 20);
  const std::string method = b.Save(Dir / "method.VXF");
  const std::string csv = Csv("run.csv", "Run 7", {{200, 4, 0.5}});

  test::TRun r = Run({"import", csv, Dir / "run.VXF", "--method", method});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  const std::vector<TChromPoint> pts = PointsOf(Dir / "run.VXF");
  ASSERT_EQ(pts.size(), 3000u);
  EXPECT_NEAR(pts[1000].X, 200.0, 1e-3);  // minutes in the file, seconds in the document
  EXPECT_NEAR(pts[1000].Y, 0.51, 1e-6);
  EXPECT_EQ(Run({"get", Dir / "run.VXF", "/VXA:.SampleName"}).Out, "Run 7\n");
  EXPECT_EQ(Run({"get", Dir / "run.VXF", "/VXA:.VXM:.VXP:.VXPR:PeakName=C.PeakName"}).Out, "C\n");

  // Columns chosen by name and the unit given make any text file read as delimited text.
  test::WriteBytes(Dir / "two.txt", "t;ignored;uv\n0;9;1.5\n1;9;2.5\n");
  r = Run({"import", Dir / "two.txt", Dir / "two.VXF", "--x-column", "t", "--y-column", "uv", "--x-unit", "s"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::vector<TChromPoint> two = PointsOf(Dir / "two.VXF");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].X, 1.0f);
  EXPECT_EQ(two[1].Y, 2.5f);
}

TEST_F(ElxForeign, ImportFailuresAreOneLineAndWriteNothing) {
  test::WriteBytes(Dir / "bad.csv", "Time,Signal\n0,1\n0.1,nan\n");
  test::WriteBytes(Dir / "x.xyz", "1 2\n");
  struct {
    const char* Name;
    std::vector<std::string> Args;
    int Status;
    const char* ErrHas;
  } rows[] = {
      {"a value that is no number", {"import", Dir / "bad.csv", Dir / "out.VXF"}, 1, "Row 3"},
      {"no format for the extension", {"import", Dir / "x.xyz", Dir / "out.VXF"}, 1, "Invalid file extension"},
      {"a missing file", {"import", Dir / "none.csv", Dir / "out.VXF"}, 1, "none.csv"},
      {"a named column that is not there", {"import", Dir / "bad.csv", Dir / "out.VXF", "--y-column", "UV"}, 1, "UV"},
      {"output that is no document", {"import", Dir / "bad.csv", Dir / "out.TXT"}, 2, "chromatogram document"},
      {"an unknown unit", {"import", Dir / "bad.csv", Dir / "out.VXF", "--x-unit", "h"}, 2, "x-unit"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const test::TRun r = Run(row.Args);
    EXPECT_EQ(r.Status, row.Status);
    EXPECT_NE(r.Err.find(row.ErrHas), std::string::npos) << r.Err;
    if (row.Status == 1) {
      EXPECT_EQ(test::Lines(r.Err).size(), 1u) << r.Err;
    }
    EXPECT_FALSE(std::filesystem::exists(Dir / "out.VXF"));
  }
}

TEST_F(ElxForeign, ConvertGoesBothWaysThroughTheFormats) {
  test::TDocBuilder b;
  b.AddLine("A", test::GaussLine(60, 10, {{20, 2, 1.25}}, 0.125));
  Set(b.Sample(), TVXAObj::SampleName, std::string("Std 1"));
  const std::string doc = b.Save(Dir / "doc.VXF");
  const std::vector<TChromPoint> original = PointsOf(doc);

  for (const char* ext : {".CDF", ".CSV", ".TXT", ".DAT"}) {
    SCOPED_TRACE(ext);
    const std::string foreign = Dir / (std::string("doc") + ext);
    const std::string back = Dir / (std::string("back") + ext + ".VXF");
    test::TRun r = Run({"convert", doc, foreign});
    ASSERT_EQ(r.Status, 0) << r.Err;
    r = Run({"convert", foreign, back});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::vector<TChromPoint> pts = PointsOf(back);
    ASSERT_EQ(pts.size(), original.size());
    for (size_t i = 0; i < pts.size(); ++i) {
      // ".DAT" keeps the time in whole milliseconds; the others keep every single exactly.
      if (std::string(ext) == ".DAT")
        ASSERT_NEAR(pts[i].X, original[i].X, 5e-4) << i;
      else if (std::string(ext) == ".CDF")
        ASSERT_NEAR(pts[i].X, original[i].X, 1e-4) << i;  // a start and an interval
      else
        ASSERT_EQ(pts[i].X, original[i].X) << i;
      ASSERT_EQ(pts[i].Y, original[i].Y) << i;
    }
    if (std::string(ext) == ".CDF" || std::string(ext) == ".CSV") {
      EXPECT_EQ(Run({"get", back, "/VXA:.SampleName"}).Out, "Std 1\n");
    }
  }
  // Record files on both sides stay a plain record conversion.
  ASSERT_EQ(Run({"convert", doc, Dir / "doc.ASC"}).Status, 0);
  EXPECT_EQ(PointsOf(Dir / "doc.ASC").size(), original.size());
}

// Four standards of one compound at known amounts arrive as CSV files from another data
// system; they are imported with a method, given their amounts, calibrated linearly, and two
// unknowns are quantitated with that calibration.
TEST_F(ElxForeign, BatchQuantitationFromCsvFiles) {
  const double response = 0.2;  // peak height per unit of amount
  test::TDocBuilder b;
  b.AddLine("A", test::GaussLine(10, 1, {}));
  b.AddMethodPeak("C", 200, 20);
  const std::string method = b.Save(Dir / "method.VXF");

  std::vector<std::string> standards;
  for (double amount : {1.0, 2.0, 5.0, 10.0}) {
    const std::string name = "std" + std::to_string(int(amount));
    const std::string csv = Csv(name + ".csv", name, {{200, 4, response * amount}});
    test::TRun r = Run({"import", csv, Dir / (name + ".VXF"), "--method", method});
    ASSERT_EQ(r.Status, 0) << r.Err;
    r = Run({"set", Dir / (name + ".VXF"), "/VXA:.VXM:.VXP:.VXPR:PeakName=C.Amount=" + std::to_string(amount)});
    ASSERT_EQ(r.Status, 0) << r.Err;
    standards.push_back(Dir / (name + ".VXF"));
  }
  std::vector<std::string> args = {"calibrate", Dir / "cal.VXC"};
  args.insert(args.end(), standards.begin(), standards.end());
  args.insert(args.end(), {"--fit", "linear", "--all-files", "--csv"});
  test::TRun r = Run(args);
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::vector<std::string> cal = test::Lines(r.Out);
  ASSERT_EQ(cal.size(), 2u) << r.Out;
  const std::vector<std::string> c = test::Split(cal[1], ',');
  EXPECT_EQ(c[0], "C");
  EXPECT_EQ(c[1], "4");
  EXPECT_GT(std::stod(c.back()), 0.9999);

  const std::map<std::string, double> unknowns = {{"u3", 3.0}, {"u7", 7.5}};
  std::vector<std::string> integrate = {"integrate"};
  for (const auto& [name, amount] : unknowns) {
    const std::string csv = Csv(name + ".csv", name, {{200, 4, response * amount}});
    ASSERT_EQ(Run({"import", csv, Dir / (name + ".VXF"), "--method", method}).Status, 0);
    integrate.push_back(Dir / (name + ".VXF"));
  }
  integrate.insert(integrate.end(), {"--calibration", Dir / "cal.VXC", "--csv"});
  r = Run(integrate);
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::vector<std::string> rows = test::Lines(r.Out);
  ASSERT_EQ(rows.size(), 3u) << r.Out;
  EXPECT_EQ(rows[0], "file,line,peak,name,time_min,start_min,end_min,width_half_min,height,area,area_pct,plates,asymmetry,resolution,signal_to_noise,amount,amount_unit,extrapolated");
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> f = test::Split(rows[i], ',');
    const std::string name = std::filesystem::path(f[0]).stem().string();
    SCOPED_TRACE(name);
    EXPECT_EQ(f[3], "C");
    const double truth = unknowns.at(name);
    ASSERT_GE(f.size(), 17u) << rows[i];
    EXPECT_NEAR(std::stod(f[15]), truth, truth * 0.005);  // amount
  }
}

}  // namespace
}  // namespace elx
