// elx report: the chromatogram report of an example run as a PDF, looked at as a picture; its
// picture alone as a PNG; the report of an unknown quantitated with a calibration; the curves of
// a calibration.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/VXObjFields.h"
#include "tests/TestUtil.h"
#include "tests/chromatogram/ChromFixture.h"
#include "tests/tools/ElxRun.h"
#include "tests/tools/TwoCompounds.h"
#include "tools/elx/Elx.h"

namespace elx {
namespace {

const std::string kRoot = std::string(ELX_REFERENCE_DATA) + "/../..";
const std::string kExample = kRoot + "/examples/Example.VXF";
const std::string kLayout = kRoot + "/platform/report/layouts/report.dfm";

struct TRun {
  int Status;
  std::string Out, Err;
};

TRun RunElx(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = ElxMain(args, out, err);
  return {status, out.str(), err.str()};
}

// Dark pixels in a band of the page (fractions of its height).
int DarkPixels(const QImage& page, double from, double to) {
  int n = 0;
  for (int y = int(page.height() * from); y < int(page.height() * to); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (qGray(page.pixel(x, y)) < 110) ++n;
  return n;
}

TEST(ElxReport, WritesThePdfOfTheIntegratedRun) {
  test::TTempDir dir;
  const std::string pdf = dir / "report.pdf";
  const TRun r = RunElx({"report", kExample, "--pdf", pdf, "--layout", kLayout});
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::ifstream in(pdf, std::ios::binary);
  std::string head(4, '\0');
  in.read(head.data(), 4);
  EXPECT_EQ(head, "%PDF");

  // As a picture: the chromatogram and the peak table are on the page.
  if (std::system("command -v pdftoppm > /dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm is not installed";
  const std::string png = dir / "page";
  ASSERT_EQ(std::system(("pdftoppm -r 60 -png -singlefile '" + pdf + "' '" + png + "'").c_str()), 0);
  QImage page(QString::fromStdString(png + ".png"));
  ASSERT_FALSE(page.isNull());
  if (const char* shots = std::getenv("ELX_SCREENSHOTS")) page.save(QString(shots) + "/elx-report.png");
  EXPECT_GT(DarkPixels(page, 0.25, 0.55), 800);  // the curve, its axes and peak labels
  EXPECT_GT(DarkPixels(page, 0.65, 0.85), 400);  // the rows of the eight peaks
  EXPECT_LT(DarkPixels(page, 0.90, 0.93), 50);   // nothing printed into the space above the footer
}

TEST(ElxReport, ReportsWhatIsMissing) {
  test::TTempDir dir;
  EXPECT_EQ(RunElx({"report", kExample}).Status, 2);  // no --pdf
  EXPECT_EQ(RunElx({"report", "--pdf", dir / "x.pdf"}).Status, 2);  // no file
  const TRun r = RunElx({"report", kExample, "--pdf", dir / "x.pdf", "--layout", dir / "none.dfm"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("could not load report"), std::string::npos) << r.Err;
}

TEST(ElxReport, PngIsThePictureOfTheRunInItsSize) {
  test::TTempDir dir;
  const std::string png = dir / "run.png";
  const TRun r = RunElx({"report", kExample, "--png", png});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, png + "\n");
  const QImage img(QString::fromStdString(png));
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.size(), QSize(1600, 1000));
  if (const char* shots = std::getenv("ELX_SCREENSHOTS")) img.save(QString(shots) + "/elx-report.png");
  // The two lines without colours of their own: black and the palette's blue.
  int black = 0, blue = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y);
      black += c == qRgb(0, 0, 0);
      blue += c == qRgb(0, 114, 178);
    }
  EXPECT_GT(black, 2000);
  EXPECT_GT(blue, 2000);
}

TEST(ElxReport, SeveralDocumentsIntoAFolderAndOneToStandardOutput) {
  test::TTempDir dir;
  std::filesystem::copy_file(kExample, dir / "second.VXF");
  std::filesystem::create_directory(dir / "out");
  const TRun r = RunElx({"report", kExample, dir / "second.VXF", "--out-dir", dir / "out", "--format", "pdf,png",
                         "--layout", kLayout});
  ASSERT_EQ(r.Status, 0) << r.Err;
  for (const char* name : {"Example.pdf", "Example.png", "second.pdf", "second.png"}) {
    SCOPED_TRACE(name);
    EXPECT_GT(std::filesystem::file_size(dir / ("out/" + std::string(name))), 1000u);
    EXPECT_NE(r.Out.find(dir / ("out/" + std::string(name))), std::string::npos);
  }
  // Standard output carries the picture and nothing else.
  const TRun s = RunElx({"report", kExample, "--png", "-"});
  ASSERT_EQ(s.Status, 0) << s.Err;
  ASSERT_GT(s.Out.size(), 8u);
  EXPECT_EQ(s.Out.substr(0, 4), "\x89PNG");
  QImage img;
  EXPECT_TRUE(img.loadFromData(reinterpret_cast<const uchar*>(s.Out.data()), int(s.Out.size()), "PNG"));
  // What cannot be run as asked.
  EXPECT_EQ(RunElx({"report", kExample, dir / "second.VXF", "--pdf", dir / "x.pdf"}).Status, 2);
  EXPECT_EQ(RunElx({"report", kExample, "--pdf", "-", "--png", "-"}).Status, 2);
  std::filesystem::copy_file(kExample, dir / "Example.VXF");
  const TRun clash = RunElx({"report", kExample, dir / "Example.VXF", "--out-dir", dir / "out"});
  EXPECT_EQ(clash.Status, 2);
  EXPECT_NE(clash.Err.find("would both be written"), std::string::npos) << clash.Err;
}

// Two compounds, P1 at 200 s and P2 at 400 s, each as high as its amount says.
class ElxReportCalibrated : public test::TElxFixture {
 protected:
  std::string Analysis(const std::string& name, double p1, double p2, bool standard) {
    return test::TwoCompoundAnalysis(Dir / name, p1, p2, standard);
  }
  std::string Calibration() {
    const test::TRun r = Run({"calibrate", Dir / "cal.VXC", Analysis("s1.VXF", 1, 2, true),
                              Analysis("s2.VXF", 2, 4, true), Analysis("s4.VXF", 4, 8, true), "--fit", "linear"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    return Dir / "cal.VXC";
  }
};

TEST_F(ElxReportCalibrated, ThePeakTableShowsTheAmounts) {
  if (std::system("command -v pdftotext > /dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
  const std::string cal = Calibration();
  const std::string unknown = Analysis("u.VXF", 3, 5, false);
  const test::TRun r = Run({"report", unknown, "--calibration", cal, "--pdf", Dir / "u.pdf", "--layout", kLayout});
  ASSERT_EQ(r.Status, 0) << r.Err;
  ASSERT_EQ(std::system(("pdftotext -layout '" + Dir / "u.pdf" + "' '" + Dir / "u.txt" + "'").c_str()), 0);
  std::ifstream in(Dir / "u.txt");
  std::map<std::string, double> amounts;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    // A peak row: number, name, time, area, area %, response, amount.
    if (w.size() == 7 && (w[1] == "P1" || w[1] == "P2")) amounts[w[1]] = std::stod(w[6]);
  }
  ASSERT_EQ(amounts.size(), 2u);
  EXPECT_NEAR(amounts["P1"], 3, 0.03);
  EXPECT_NEAR(amounts["P2"], 5, 0.05);
  // The calibration named in the report's header.
  std::ifstream again(Dir / "u.txt");
  const std::string text((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("cal.VXC"), std::string::npos);
}

TEST_F(ElxReportCalibrated, CalibrationCurvesAreDrawnAndWrongFilesFail) {
  const std::string cal = Calibration();
  const std::string png = Dir / "curves.png";
  const test::TRun r = Run({"report", "--calibration-curve", cal, "--png", png, "--pdf", Dir / "curves.pdf"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const QImage img(QString::fromStdString(png));
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.size(), QSize(1600, 1000));
  if (const char* shots = std::getenv("ELX_SCREENSHOTS")) img.save(QString(shots) + "/elx-calibration-curves.png");
  // The level points (vermillion) and the fitted lines (blue) of both peaks.
  int levels = 0, fit = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y);
      levels += c == qRgb(213, 94, 0);
      fit += c == qRgb(0, 114, 178);
    }
  EXPECT_GT(levels, 6 * 50);
  EXPECT_GT(fit, 2 * 300);
  EXPECT_GT(std::filesystem::file_size(Dir / "curves.pdf"), 1000u);

  struct Row {
    const char* name;
    std::string file;
    const char* message;
  };
  test::WriteBytes(Dir / "text.VXC", "this is not a record file\n");
  const Row rows[] = {
      {"missing", Dir / "none.VXC", "Calibration File Not Found"},
      {"not a record file", Dir / "text.VXC", "text.VXC"},
      {"a chromatogram, not a calibration", Dir / "s1.VXF", "s1.VXF holds no calibrated peaks"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const test::TRun bad = Run({"report", "--calibration-curve", row.file, "--png", Dir / "bad.png"});
    EXPECT_EQ(bad.Status, 1);
    EXPECT_NE(bad.Err.find(row.message), std::string::npos) << bad.Err;
    EXPECT_FALSE(std::filesystem::exists(Dir / "bad.png"));
  }
}

}  // namespace
}  // namespace elx
