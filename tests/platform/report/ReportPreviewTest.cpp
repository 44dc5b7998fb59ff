// The preview window: pages, navigation and zoom, offscreen.
#include <gtest/gtest.h>

#include <QDir>

#include "platform/report/ReportPreview.h"

namespace elx::report {
namespace {

TEST(ReportPreview, ShowsThePagesWithNavigationAndZoom) {
  TReport report = TReport::Load(std::string(ELX_REPORT_LAYOUTS) + "/report.dfm");
  // Sixty detail rows give the three pages the navigation steps below expect; the page count
  // itself is compared with what Generate returns.
  for (int i = 1; i <= 60; ++i) report.SetField("PeakNr", std::to_string(i));
  TReportPreview preview(report);
  EXPECT_EQ(preview.windowTitle(), "Preview");
  EXPECT_EQ(preview.PageCount(), int(report.Generate().size()));
  EXPECT_EQ(preview.PageIndex(), 0);

  struct {
    const char* name;
    int go;
    int shown;
  } steps[] = {{"next page", 1, 1}, {"past the last", 99, 2}, {"before the first", -5, 0}, {"last", 2, 2}};
  // ShowPage clamps its index: 99 shows the last page, index 2, and -5 the first.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    preview.ShowPage(s.go);
    EXPECT_EQ(preview.PageIndex(), s.shown);
  }

  preview.SetZoom(1);
  const QSize one = preview.PageImage().size();
  preview.SetZoom(2);
  const QSize two = preview.PageImage().size();
  // Doubling the zoom doubles the image width, within 1%.
  EXPECT_NEAR(double(two.width()) / one.width(), 2.0, 0.01);
  // A4 keeps its proportions.
  EXPECT_NEAR(double(one.height()) / one.width(), 297.0 / 210.0, 0.01);

  // Saves a screenshot only when ELX_SCREENSHOTS names a directory.
  const QByteArray dir = qgetenv("ELX_SCREENSHOTS");
  if (!dir.isEmpty()) {
    preview.SetZoom(0);
    preview.ShowPage(0);
    preview.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath("report-preview.png"));
  }
}

// The preview must still render a page after the report it was built from has been destroyed.
TEST(ReportPreview, KeepsItsOwnCopyOfTheReport) {
  auto report = std::make_unique<TReport>(TReport::Load(std::string(ELX_REPORT_LAYOUTS) + "/report.dfm"));
  report->SetField("SampleName", "kept");
  TReportPreview preview(*report);
  report.reset();  // the caller releases its layout once the preview is shown
  preview.SetZoom(0.5);
  EXPECT_FALSE(preview.PageImage().isNull());
}

}  // namespace
}  // namespace elx::report
