// elx report: the chromatogram report of an example run as a PDF, looked at as a picture.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/TestUtil.h"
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

}  // namespace
}  // namespace elx
