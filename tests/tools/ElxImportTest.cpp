// elx import and convert on files as people get them: an instrument export with a long
// metadata block, a table written by a data-frame library, a table with a bad row, a UTF-8
// sample name, several files at once, standard input and output, and exports of every line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "chromatogram/AcqData.h"
#include "core/NumText.h"
#include "core/VXObjFields.h"
#include "tests/TestUtil.h"
#include "tests/chromatogram/ChromFixture.h"
#include "tests/chromatogram/Traces.h"
#include "tests/tools/ElxRun.h"

namespace elx {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& file) {
  const std::vector<uint8_t> b = test::ReadBytes(file);
  return std::string(b.begin(), b.end());
}

std::string Fixture(const std::string& name) { return std::string(ELX_REFERENCE_DATA) + "/foreign/" + name; }

struct TDocLine {
  std::string Name;
  std::vector<TChromPoint> Points;
};

TDocLine LineOf(const std::string& file, int line = 0) {
  TAcqData doc(file, TDataFile::dmReadOnly);
  TDocLine l;
  l.Name = doc.LineName(line);
  doc.SelectLine(line);
  doc.SeekPoint(0);
  for (TChromPoint p; doc.ReadPoint(p);) l.Points.push_back(p);
  return l;
}

class ElxImport : public test::TElxFixture {
 protected:
  std::string Get(const std::string& file, const std::string& path) { return Run({"get", file, path}).Out; }
};

TEST_F(ElxImport, VendorExportWithALongMetadataBlockImportsWithNoOption) {
  const std::string out = Dir / "std_05.VXF";
  const test::TRun r = Run({"import", Fixture("vendor_export.txt"), out});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  const TDocLine line = LineOf(out);
  ASSERT_EQ(line.Points.size(), 300u);
  // "R.Time (min)": minutes in the file, seconds in the document; "Intensity" the signal.
  EXPECT_FLOAT_EQ(line.Points[150].X, 90.0f);
  EXPECT_GT(line.Points[150].Y, 2400.0f);
  EXPECT_FLOAT_EQ(line.Points[299].X, 179.4f);
  // Names and metadata as the export gives them.
  EXPECT_EQ(line.Name, "Detector A (uRIU)");
  EXPECT_EQ(Get(out, "/VXA:.SampleName"), "Lactose std 5\n");
  EXPECT_EQ(Get(out, "/VXA:.SampleDesc"), "Lactose 5 mg/mL in water\n");
  TAcqData doc(out, TDataFile::dmReadOnly);
  const double days = DosDateTimeToDays(uint32_t(elx::Get(doc.Sample(), TVXAObj::DateTime)));
  EXPECT_NEAR(days, double(DaysFromCivil(2024, 3, 15)) + (14 * 3600 + 2 * 60 + 10) / 86400.0, 2.5 / 86400.0);
}

TEST_F(ElxImport, ColumnsComeByHeaderNamesNeverAnIndex) {
  // A data-frame table: an unnamed index first, then "time" (minutes) and "signal".
  const std::string out = Dir / "pandas.VXF";
  test::TRun r = Run({"import", Fixture("pandas_index.csv"), out});
  ASSERT_EQ(r.Status, 0) << r.Err;
  TDocLine line = LineOf(out);
  ASSERT_EQ(line.Points.size(), 120u);
  EXPECT_NEAR(line.Points[1].X, 2.0f, 1e-4);  // minutes to six places
  EXPECT_FLOAT_EQ(line.Points[0].Y, 0.5f);
  EXPECT_EQ(line.Name, "signal");
  EXPECT_EQ(Get(out, "/VXA:.SampleName"), "pandas_index\n");  // no name inside: the file's

  // The options still decide: the index as time, in seconds.
  r = Run({"import", Fixture("pandas_index.csv"), out, "--x-column", "1", "--y-column", "signal", "--x-unit", "s"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  line = LineOf(out);
  EXPECT_FLOAT_EQ(line.Points[3].X, 3.0f);
}

TEST_F(ElxImport, NothingIsDroppedInSilence) {
  test::WriteBytes(Dir / "header_only.csv", "Time (min),Signal\n");
  test::WriteBytes(Dir / "backwards.csv", "Time (s),Signal\n1,5\n2,6\n1.5,7\n");
  test::WriteBytes(Dir / "empty.TXT", "");
  test::WriteBytes(Dir / "words.TXT", "Name: run\nnothing here\n");
  struct {
    const char* Name;
    std::string In;
    std::string ErrHas;
  } rows[] = {
      {"a row that is no numbers", Fixture("bad_row.csv"), "Row 4: \"0.02,n/a\" is not a row of numbers"},
      {"no data rows", Dir / "header_only.csv", "No data rows found"},
      {"time going backwards", Dir / "backwards.csv", "Row 4: the time goes backwards"},
      {"an empty text file", Dir / "empty.TXT", "empty.TXT"},
      {"a text without numbers", Dir / "words.TXT", "words.TXT"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const test::TRun r = Run({"import", row.In, Dir / "out.VXF"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find(row.ErrHas), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(fs::path(row.In).filename().string()), std::string::npos) << r.Err;  // the file named
    EXPECT_EQ(test::Lines(r.Err).size(), 1u) << r.Err;
    EXPECT_FALSE(fs::exists(Dir / "out.VXF"));
  }

  // Number lines in the plain text form with a line of words among them, which no table reading
  // takes either: the number lines, and the skipped line told.
  test::WriteBytes(Dir / "plain.TXT", "X Y\n0 1\n1 2\n");
  test::TRun t = Run({"import", Dir / "plain.TXT", Dir / "plain.VXF"});
  ASSERT_EQ(t.Status, 0) << t.Err;
  EXPECT_NE(t.Err.find("1 line without numbers skipped"), std::string::npos) << t.Err;
  EXPECT_EQ(LineOf(Dir / "plain.VXF").Points.size(), 2u);
  // The plain form itself reads as it always did: to the first empty line, X in seconds.
  test::WriteBytes(Dir / "legacy.TXT", "0 1\n1.5 2\n\n9 9\n");
  t = Run({"import", Dir / "legacy.TXT", Dir / "legacy.VXF"});
  ASSERT_EQ(t.Status, 0) << t.Err;
  EXPECT_EQ(t.Err, "");
  const TDocLine legacy = LineOf(Dir / "legacy.VXF");
  ASSERT_EQ(legacy.Points.size(), 2u);
  EXPECT_EQ(legacy.Points[1].X, 1.5f);

  // Asked to, the bad row is skipped and counted.
  const test::TRun r = Run({"import", Fixture("bad_row.csv"), Dir / "out.VXF", "--skip-bad-rows"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Err.find("1 row without numbers skipped (row 4)"), std::string::npos) << r.Err;
  const TDocLine line = LineOf(Dir / "out.VXF");
  EXPECT_EQ(line.Points.size(), 4u);
  EXPECT_EQ(line.Name, "Signal (mAU)");
}

TEST_F(ElxImport, Utf8TextBecomesRecordTextAndWhatItCannotHoldIsTold) {
  const std::string out = Dir / "utf8.VXF";
  const test::TRun r = Run({"import", Fixture("utf8_name.csv"), out});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Err.find("replaced by \"?\""), std::string::npos) << r.Err;
  EXPECT_EQ(test::Lines(r.Err).size(), 1u) << r.Err;
  TAcqData doc(out, TDataFile::dmReadOnly);
  // Windows-1252: micro sign B5, en dash 96, O with stroke D8; the two CJK characters "?".
  EXPECT_EQ(elx::Get(doc.Sample(), TVXAObj::SampleName), "Lactose 5 \xB5g \x96 \xD8 ??");
  EXPECT_EQ(doc.LineName(0), "RI (nRIU)");
}

TEST_F(ElxImport, SeveralFilesIntoAFolderAndOneBadFileTold) {
  fs::create_directory(Dir / "out");
  const test::TRun r = Run({"import", Fixture("pandas_index.csv"), Fixture("bad_row.csv"), Fixture("vendor_export.txt"),
                            "--out-dir", Dir / "out"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(fs::exists(Dir / "out/pandas_index.VXF"));
  EXPECT_TRUE(fs::exists(Dir / "out/vendor_export.VXF"));
  EXPECT_FALSE(fs::exists(Dir / "out/bad_row.VXF"));
  ASSERT_EQ(test::Lines(r.Err).size(), 1u) << r.Err;
  EXPECT_NE(r.Err.find("bad_row.csv"), std::string::npos) << r.Err;

  // Several inputs without a folder, and standard input with one, are usage errors.
  EXPECT_EQ(Run({"import", Fixture("pandas_index.csv"), Fixture("bad_row.csv"), Dir / "x.VXF"}).Status, 2);
  EXPECT_EQ(Run({"import", "-", "--out-dir", Dir / "out"}).Status, 2);

  // convert the same way, to delimited text.
  const test::TRun c = Run({"convert", Dir / "out/pandas_index.VXF", Dir / "out/vendor_export.VXF", "--out-dir",
                            Dir.Path(), "--to", ".CSV"});
  ASSERT_EQ(c.Status, 0) << c.Err;
  EXPECT_TRUE(fs::exists(Dir / "pandas_index.CSV"));
  EXPECT_TRUE(fs::exists(Dir / "vendor_export.CSV"));
}

TEST_F(ElxImport, StandardInputAndOutput) {
  const std::string elx = ELX_BINARY;
  const std::string settings = SettingsFile;
  const std::string out = Dir / "stdin.ASC";
  const std::string cmd = "'" + elx + "' --settings '" + settings + "' import - - < '" + Fixture("pandas_index.csv") +
                          "' > '" + out + "' 2> '" + (Dir / "err.txt") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadText(Dir / "err.txt");
  const TDocLine line = LineOf(out);
  EXPECT_EQ(line.Points.size(), 120u);
  EXPECT_EQ(line.Name, "signal");

  // A document as delimited text to standard output.
  const test::TRun r = Run({"convert", out, "-", "--to", ".CSV"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(test::Lines(r.Out).at(0), "Time (min),signal\r");
  EXPECT_EQ(test::Lines(r.Out).size(), 121u);
}

TEST_F(ElxImport, ExportsWriteEveryLineAndTheirNames) {
  test::TDocBuilder b;
  const std::vector<TChromPoint> a = test::GaussLine(20, 1, {{10, 2, 1.5}});
  std::vector<TChromPoint> c = a;
  for (TChromPoint& p : c) p.Y *= 2;
  b.AddLine("UV 254 (mAU)", a);
  b.AddLine("RI", c);
  b.AddLine("unused", {});
  Set(b.Sample(), TVXAObj::SampleName, std::string("Mix \xB5"));
  const std::string doc = b.Save(Dir / "two.VXF");

  // Delimited text: one table, a column per line, the names in the header; the sample name in
  // UTF-8.
  test::TRun r = Run({"convert", doc, Dir / "two.csv"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::vector<std::string> rows = test::Lines(ReadText(Dir / "two.csv"));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], "Sample Name,Mix \xC2\xB5\r");
  EXPECT_EQ(rows[1], "Time (min),UV 254 (mAU),RI\r");
  r = Run({"import", Dir / "two.csv", Dir / "back.VXF"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(LineOf(Dir / "back.VXF").Name, "UV 254 (mAU)");
  EXPECT_EQ(elx::Get(TAcqData(Dir / "back.VXF", TDataFile::dmReadOnly).Sample(), TVXAObj::SampleName), "Mix \xB5");

  // Formats of one line: a file per line, named after the line.
  r = Run({"convert", doc, Dir / "two.DAT"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(fs::exists(Dir / "two.DAT"));
  EXPECT_TRUE(fs::exists(Dir / "two_RI.DAT"));
  EXPECT_FALSE(fs::exists(Dir / "two_unused.DAT"));
  r = Run({"convert", Dir / "two_RI.DAT", Dir / "ri.VXF"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NEAR(LineOf(Dir / "ri.VXF").Points.at(10).Y, c.at(10).Y, 1e-6);

  // Nothing read: an error, and no file.
  test::WriteBytes(Dir / "zero.VXF", "");
  r = Run({"convert", Dir / "zero.VXF", Dir / "zero.ASC"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("No record in"), std::string::npos) << r.Err;
  EXPECT_FALSE(fs::exists(Dir / "zero.ASC"));

  // Nothing to export: an error, and no file.
  test::TDocBuilder e;
  e.AddLine("A", {});
  const std::string empty = e.Save(Dir / "empty.VXF");
  for (const char* ext : {".csv", ".CDF", ".TXT"}) {
    SCOPED_TRACE(ext);
    r = Run({"convert", empty, Dir / (std::string("empty") + ext)});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("No data point"), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(Dir / (std::string("empty") + ext)));
  }
}

TEST_F(ElxImport, NonUniformAiaKeepsTheTimes) {
  test::TDocBuilder b;
  std::vector<TChromPoint> pts;
  double x = 0;
  for (int i = 0; i < 200; ++i) {
    pts.push_back({float(x), float(std::exp(-0.5 * std::pow((x - 60) / 5, 2)))});
    x += i < 100 ? 0.5 : 1.25;  // the rate changes half way
  }
  b.AddLine("A (mV)", pts);
  const std::string doc = b.Save(Dir / "nu.VXF");
  test::TRun r = Run({"convert", doc, Dir / "nu.CDF"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  r = Run({"convert", Dir / "nu.CDF", Dir / "back.VXF"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const TDocLine back = LineOf(Dir / "back.VXF");
  ASSERT_EQ(back.Points.size(), pts.size());
  for (size_t i = 0; i < pts.size(); ++i) {
    EXPECT_EQ(back.Points[i].X, pts[i].X) << i;
    EXPECT_EQ(back.Points[i].Y, pts[i].Y) << i;
  }
  EXPECT_EQ(back.Name, "A (mV)");
}

TEST_F(ElxImport, ExtensionsOfRecordFilesAreToldApartByContent) {
  // A foreign ".VXD" file (a 708-byte head, then milliseconds and singles) and a record file of
  // the same extension.
  std::string foreign(708, '\0');
  for (int i = 0; i < 3; ++i) {
    const int32_t ms = i * 500;
    const float y = float(i) + 0.5f;
    foreign.append(reinterpret_cast<const char*>(&ms), 4);
    foreign.append(reinterpret_cast<const char*>(&y), 4);
  }
  test::WriteBytes(Dir / "run.VXD", foreign);
  test::TRun r = Run({"convert", Dir / "run.VXD", Dir / "run.VXF"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const TDocLine line = LineOf(Dir / "run.VXF");
  ASSERT_EQ(line.Points.size(), 3u);
  EXPECT_FLOAT_EQ(line.Points[2].X, 1.0f);
  EXPECT_FLOAT_EQ(line.Points[2].Y, 2.5f);

  ASSERT_EQ(Run({"new", Dir / "dev.VXD", "VXD"}).Status, 0);
  r = Run({"convert", Dir / "dev.VXD", Dir / "dev.ASC"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(ReadText(Dir / "dev.ASC").rfind("VXD begin", 0), 0u);

  // A text export named ".asc" is data, a record file's text form is records.
  test::WriteBytes(Dir / "export.asc", "Sample Name: asc run\nTime (s)\tSignal\n0\t1\n1\t2\n");
  r = Run({"import", Dir / "export.asc", Dir / "asc.VXF"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(LineOf(Dir / "asc.VXF").Points.size(), 2u);
  EXPECT_EQ(Get(Dir / "asc.VXF", "/VXA:.SampleName"), "asc run\n");
  ASSERT_EQ(Run({"convert", Dir / "asc.VXF", Dir / "doc.ASC"}).Status, 0);
  r = Run({"import", Dir / "doc.ASC", Dir / "doc2.VXF"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(LineOf(Dir / "doc2.VXF").Points.size(), 2u);
}

}  // namespace
}  // namespace elx
