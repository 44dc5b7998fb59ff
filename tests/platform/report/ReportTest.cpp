// The engine: filling fields, flowing bands into pages, painting, PDF output.
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QPicture>

#include "platform/report/Report.h"
#include "tests/TestUtil.h"

namespace elx::report {
namespace {

// A4 with 10 mm top and bottom margins: page header 10 mm, page footer 7 mm, so bands flow from
// y 20 to y 280. Title 50, column header 10, detail rows 10, summary 20 mm high: the first page
// takes 20 rows, every further page 25.
const char* kPagingLayout = R"(object Paging: TReport
  MarginTop = 10
  MarginBottom = 10
  object Head: TBand
    Kind = PageHeader
    Height = 10
    object PageNo: TSystemField
      Width = 60
      Height = 5
      Caption = 'Page [Page] of [Pages]'
    end
  end
  object Foot: TBand
    Kind = PageFooter
    Height = 7
    object Stamp: TSystemField
      Width = 60
      Height = 5
      Caption = 'printed [Date] [Time]'
    end
  end
  object Top: TBand
    Kind = Title
    Height = 50
    object Sample: TDataField
      Width = 60
      Height = 5
    end
  end
  object Columns: TBand
    Kind = ColumnHeader
    Height = 10
    object NrHead: TLabel
      Width = 20
      Height = 5
      Caption = 'No.'
    end
  end
  object Rows: TBand
    Kind = Detail
    Height = 10
    object Nr: TDataField
      Width = 20
      Height = 5
    end
    object Name: TDataField
      Left = 20
      Width = 40
      Height = 5
      Field = 'PeakName'
    end
  end
  object Total: TBand
    Kind = Summary
    Height = 20
    object Sum: TDataField
      Width = 20
      Height = 5
    end
  end
end
)";

// Parses the paging layout and throws its error text, so a broken layout fails the calling test
// with the parser's message.
TReport PagingReport() {
  TLayoutResult r = ParseReportLayout(kPagingLayout);
  if (!r.ok()) throw std::runtime_error(r.error.Text());
  return TReport(std::move(*r.layout));
}

TReport DefaultReport() { return TReport::Load(std::string(ELX_REPORT_LAYOUTS) + "/report.dfm"); }

// First placed band of the given kind on the page, or null.
const TPlacedBand* BandOn(const TReportPage& page, TBandKind kind) {
  for (const auto& b : page.bands)
    if (b.band->kind == kind) return &b;
  return nullptr;
}

// Row indices of the detail bands in the order they are placed.
std::vector<int> RowsOn(const TReportPage& page) {
  std::vector<int> rows;
  for (const auto& b : page.bands)
    if (b.band->kind == TBandKind::bkDetail) rows.push_back(b.row);
  return rows;
}

// The nth item, counting from 0, whose component has the given name; nth is decremented only when
// a name matches, since && skips the decrement otherwise.
const TPlacedItem* ItemOn(const TReportPage& page, std::string_view name, int nth = 0) {
  for (const auto& item : page.items)
    if (SameName(item.component->name, name) && nth-- == 0) return &item;
  return nullptr;
}

// Each case: rows filled, rows expected per page, whether each page shows the column header, and
// the page holding the summary. With 260 mm between header and footer, the first page has 200 mm
// after title and column header (20 rows), later pages 250 mm (25 rows): 18 rows plus the 20 mm
// summary fill 260 exactly, 20 rows push the summary onto a page of its own, and 46 rows end with
// 1 on page three.
TEST(ReportPages, BandsFlowAndBreakWithRepeatedHeaders) {
  struct {
    const char* name;
    int rows;
    std::vector<int> rowsPerPage;
    std::vector<bool> columnHeader;
    int summaryPage;
  } cases[] = {
      {"no rows: the column header still opens the table", 0, {0}, {true}, 0},
      {"rows and summary on one page", 18, {18}, {true}, 0},
      {"a summary that does not fit goes alone to a new page", 20, {20, 0}, {true, false}, 1},
      {"rows continue under a repeated column header", 30, {20, 10}, {true, true}, 1},
      {"three pages", 46, {20, 25, 1}, {true, true, true}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TReport report = PagingReport();
    // Each SetField appends one value, so the detail row count equals c.rows.
    for (int i = 0; i < c.rows; ++i) report.SetField("Nr", std::to_string(i + 1));
    const TReportPages pages = report.Generate();
    EXPECT_EQ(pages.size(), c.rowsPerPage.size());
    // Row indices run on across pages, so each page must start where the previous one stopped.
    int next = 0;
    // Stops at the shorter list so a wrong page count, already reported, cannot index past either.
    for (std::size_t p = 0; p < std::min(pages.size(), c.rowsPerPage.size()); ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      const TReportPage& page = pages[p];
      const TPlacedBand* header = BandOn(page, TBandKind::bkPageHeader);
      const TPlacedBand* footer = BandOn(page, TBandKind::bkPageFooter);
      // The header sits at the 10 mm top margin; the footer ends at 287 (297 minus the bottom
      // margin), so it starts at 280.
      EXPECT_TRUE(header && header->y == 10);
      EXPECT_TRUE(footer && footer->y == 280);
      EXPECT_EQ(BandOn(page, TBandKind::bkTitle) != nullptr, p == 0);
      EXPECT_EQ(BandOn(page, TBandKind::bkColumnHeader) != nullptr, c.columnHeader[p]);
      EXPECT_EQ(BandOn(page, TBandKind::bkSummary) != nullptr, int(p) == c.summaryPage);
      std::vector<int> expectedRows(std::size_t(c.rowsPerPage[p]));
      for (int& r : expectedRows) r = next++;
      EXPECT_EQ(RowsOn(page), expectedRows);
      const TPlacedItem* pageNo = ItemOn(page, "PageNo");
      // [Page] and [Pages] expand to this page's number and the total page count.
      EXPECT_TRUE(pageNo && pageNo->text == "Page " + std::to_string(p + 1) + " of " + std::to_string(pages.size()));
      // No band may end below 287 mm; 1e-9 allows for rounding in the summed heights.
      for (const auto& b : page.bands)
        EXPECT_LE(b.y + b.band->height, 297 - 10 + 1e-9) << b.band->name << " runs into the bottom margin";
    }
  }
}

// 25 rows: 20 on page one, 5 on page two.
TEST(ReportPages, DetailRowsShowTheirOwnValues) {
  TReport report = PagingReport();
  // Nr has no Field, so its values are set by its own name; the lowercase spelling reaches it
  // because field names ignore case.
  for (int i = 1; i <= 25; ++i) report.SetField("nr", std::to_string(i));
  // Both spellings append to one list: row 0 gets "first", row 1 "second".
  report.SetField("PEAKNAME", "first");
  report.SetField("PeakName", "second");
  const TReportPages pages = report.Generate();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(ItemOn(pages[0], "Nr", 0)->text, "1");
  EXPECT_EQ(ItemOn(pages[0], "Name", 0)->text, "first");
  EXPECT_EQ(ItemOn(pages[0], "Name", 1)->text, "second");
  EXPECT_EQ(ItemOn(pages[0], "Name", 2)->text, "") << "a field with fewer values leaves its later cells empty";
  EXPECT_EQ(ItemOn(pages[1], "Nr", 0)->text, "21");
  // Page two's header fills 10 to 20 mm and the repeated column header 20 to 30, and Nr has no
  // Top, so row 21 starts at y 30.
  EXPECT_EQ(ItemOn(pages[1], "Nr", 0)->y, 30 + 0.0) << "below the page header and the repeated column header";
  EXPECT_EQ(ItemOn(pages[1], "Nr", 4)->text, "25");
}

TEST(ReportFields, ValuesAddUpWithoutRegardToCase) {
  TReport report = PagingReport();
  EXPECT_EQ(report.DetailRowCount(), 0);
  report.SetField("PeakName", "a");
  report.SetField("peakname", "b");
  report.SetField("Nr", "1");
  report.SetField("Unknown", "ignored");  // a field no component shows changes nothing
  EXPECT_EQ(report.FieldValues("PEAKNAME"), (std::vector<std::string>{"a", "b"}));
  // PeakName holds two values and Nr one; the row count follows the larger.
  EXPECT_EQ(report.DetailRowCount(), 2) << "the most values of any detail field";

  report.SetField("sample", "S-1");
  report.SetField("Sample", "S-2");
  const TReportPages pages = report.Generate();
  EXPECT_EQ(ItemOn(pages[0], "Sample")->text, "S-1") << "outside the detail band a field shows its first value";
  // Sum gets no value, so it prints an empty text.
  EXPECT_EQ(ItemOn(pages[0], "Sum")->text, "");

  // ClearFields drops every value, so the row count returns to 0.
  report.ClearFields();
  EXPECT_EQ(report.DetailRowCount(), 0);
  EXPECT_TRUE(report.FieldValues("Sample").empty());
}

// SetCaption finds the component by name in any case and accepts only labels; ComponentSize gives
// a found component's width and height, and nothing for an unknown name.
TEST(ReportFields, CaptionsOnlyForLabels) {
  TReport report = DefaultReport();
  EXPECT_TRUE(report.SetCaption("versionlbl", "Version 1"));
  EXPECT_EQ(report.Find("VersionLbl")->caption, "Version 1");
  EXPECT_FALSE(report.SetCaption("SampleName", "x")) << "a data field is filled, not captioned";
  EXPECT_FALSE(report.SetCaption("NoSuchLabel", "x"));
  const auto size = report.ComponentSize("reportimage");
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(*size, QSizeF(report.Find("ReportImage")->width, report.Find("ReportImage")->height));
  EXPECT_FALSE(report.ComponentSize("Nothing").has_value());
}

// SetPrintTime fixes the moment that [Date] and [Time] print, so the expected text can be exact.
TEST(ReportPages, SystemFieldsPrintTheGivenTime) {
  TReport report = PagingReport();
  report.SetPrintTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
  const TReportPages pages = report.Generate();
  EXPECT_EQ(ItemOn(pages[0], "Stamp")->text, "printed 2026-03-04 05:06:07");
}

// Pixels of one page of the default layout at 4 pixels per millimetre.
struct TRendered {
  // Each instance loads its own copy of the shipped layout.
  TReport report = DefaultReport();
  TReportPages pages;
  QImage image;
  // At 4 pixels per millimetre the A4 page of the default layout is 840 by 1188 pixels.
  static constexpr double kScale = 4;

  // Fills a sample, `peaks` detail rows and the version label, then generates the pages once; the
  // placed texts in pages come from this moment.
  explicit TRendered(int peaks) {
    report.SetPrintTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    report.SetField("SampleName", "Standard mix 1");
    report.SetField("DateTime", "2026-01-02 03:04:05");
    for (int i = 1; i <= peaks; ++i) {
      report.SetField("PeakNr", std::to_string(i));
      report.SetField("PeakName", "Peak " + std::to_string(i));
      report.SetField("Area", "   12.3456");
    }
    report.SetField("PeakCount", std::to_string(peaks));
    report.SetCaption("VersionLbl", "Elutrix v0.79");
    pages = report.Generate();
  }

  // `dpi`: the resolution the image claims (a printer's is far above the screen's).
  void Paint(int page, int dpi = 0) {
    const TPageSetup& paper = report.Layout().page;
    // Image size is paper size in millimetres times kScale, truncated to whole pixels.
    image = QImage(int(paper.PaperWidth() * kScale), int(paper.PaperHeight() * kScale), QImage::Format_RGB32);
    if (dpi > 0) {
      // Dots per metre from dots per inch: an inch is 0.0254 m, so 600 dpi gives 23622.
      image.setDotsPerMeterX(int(dpi / 0.0254));
      image.setDotsPerMeterY(int(dpi / 0.0254));
    }
    // Black first, so the white-paper check only passes if RenderPage paints the whole page.
    image.fill(Qt::black);
    QPainter painter(&image);
    report.RenderPage(painter, pages, page, QRectF(0, 0, image.width(), image.height()));
  }

  // The pixel at (x, y) millimetres on the paper.
  QColor At(double x, double y) const { return image.pixelColor(int(x * kScale), int(y * kScale)); }

  // The placed item's box on the paper.
  QRectF Box(int page, std::string_view name) const {
    // Uses the first item of that name; a null rectangle means the item is not on the page.
    const TPlacedItem* item = ItemOn(pages[std::size_t(page)], name);
    return item ? QRectF(item->x, item->y, item->component->width, item->component->height) : QRectF();
  }

  // Pixels darker than the paper inside a box.
  int InkIn(const QRectF& mm) const {
    int ink = 0;
    // Walks the box's pixel rows and columns; a gray level under 160 counts as ink, so white paper
    // counts as none.
    for (int y = int(mm.top() * kScale); y < int(mm.bottom() * kScale); ++y)
      for (int x = int(mm.left() * kScale); x < int(mm.right() * kScale); ++x)
        if (qGray(image.pixel(x, y)) < 160) ++ink;
    return ink;
  }

  void SaveIfAsked(const QString& name) const {
    const QByteArray dir = qgetenv("ELX_SCREENSHOTS");
    if (!dir.isEmpty()) image.save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
  }
};

TEST(ReportRendering, PaintsTheTableRulesTextAndPicture) {
  TRendered r(3);
  QImage picture(400, 250, QImage::Format_RGB32);
  // A single solid colour lets the box centre be compared exactly.
  picture.fill(QColor(200, 30, 30));
  r.report.SetImage("ReportImage", picture);
  r.Paint(0);
  r.SaveIfAsked("report-page1.png");

  EXPECT_EQ(r.At(2, 2), QColor(Qt::white)) << "the paper is white, margins included";
  // The rule above the column header: a dark line across the table.
  const QRectF rule = r.Box(0, "HeaderRuleTop");
  ASSERT_FALSE(rule.isNull());
  // Samples 1 mm inside each end and the centre, along the rule's middle line.
  for (double x : {rule.left() + 1, rule.center().x(), rule.right() - 1}) {
    QColor c = r.At(x, rule.center().y());
    EXPECT_LT(c.lightness(), 100) << "rule pixel at x " << x << " is " << c.name().toStdString();
  }
  // The picture fills its box.
  const QRectF image = r.Box(0, "ReportImage");
  EXPECT_EQ(r.At(image.center().x(), image.center().y()), QColor(200, 30, 30));
  // Filled fields print, empty ones leave the paper blank.
  EXPECT_GT(r.InkIn(r.Box(0, "SampleName")), 20);
  // TRendered sets no SampleDesc, so its box must stay free of ink.
  EXPECT_EQ(r.InkIn(r.Box(0, "SampleDesc")), 0);
  EXPECT_GT(r.InkIn(r.Box(0, "VersionLbl")), 0);
  EXPECT_GT(r.InkIn(r.Box(0, "PeakName")), 20);
}

// A QPicture is drawn in its own coordinates; rendering must map its 1000 by 600 bounding
// rectangle onto the image box, so the blue top-left quarter lands at the box's quarter point.
// Both a screen and a 600 dpi device are tried, so the mapping must not depend on the device
// resolution.
TEST(ReportRendering, ScalesAPictureFromItsBoundingRectangle) {
  QPicture picture;
  {
    QPainter p(&picture);
    p.fillRect(QRect(0, 0, 1000, 600), QColor(20, 160, 40));
    p.fillRect(QRect(0, 0, 500, 300), QColor(20, 40, 160));  // top left quarter
  }
  // The bounding rectangle is set explicitly to the full painted area.
  picture.setBoundingRect(QRect(0, 0, 1000, 600));
  for (int dpi : {0, 600}) {
    SCOPED_TRACE(dpi ? "a device of printer resolution" : "a device of screen resolution");
    TRendered r(0);
    r.report.SetImage("reportimage", picture);
    r.Paint(0, dpi);
    const QRectF box = r.Box(0, "ReportImage");
    EXPECT_EQ(r.At(box.left() + box.width() * 0.25, box.top() + box.height() * 0.25), QColor(20, 40, 160));
    EXPECT_EQ(r.At(box.left() + box.width() * 0.75, box.top() + box.height() * 0.75), QColor(20, 160, 40));
    EXPECT_EQ(r.At(box.right() - 0.5, box.bottom() - 0.5), QColor(20, 160, 40)) << "stretched to the whole box";
  }
}

// 60 rows give three pages; the second must repeat the column header rule and the page field,
// while the title band with the image stays on page one.
TEST(ReportRendering, LaterPagesRepeatTheRuledHeader) {
  TRendered r(60);
  ASSERT_EQ(r.pages.size(), 3u);
  r.Paint(1);
  r.SaveIfAsked("report-page2.png");
  const QRectF rule = r.Box(1, "HeaderRuleTop");
  ASSERT_FALSE(rule.isNull());
  EXPECT_LT(r.At(rule.center().x(), rule.center().y()).lightness(), 100);
  EXPECT_GT(r.InkIn(r.Box(1, "PageField")), 20);
  EXPECT_TRUE(r.Box(1, "ReportImage").isNull()) << "the title band prints once";
}

// Counts "/Type /Page" entries, skipping "/Type /Pages": the key has 11 characters, so the byte at
// at + 11 tells the two apart, and a match at the very end still counts.
int CountPageObjects(const std::string& pdf) {
  int pages = 0;
  for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
    if (at + 11 >= pdf.size() || pdf[at + 11] != 's') ++pages;
  return pages;
}

// No peaks still make one page and 60 make three; the PDF must hold as many page objects as
// Generate returned pages.
TEST(ReportPdf, WritesOnePdfPagePerGeneratedPage) {
  for (int peaks : {0, 60}) {
    SCOPED_TRACE(std::to_string(peaks) + " peaks");
    TRendered r(peaks);
    const QByteArray bytes = r.report.PdfBytes();
    const std::string pdf(bytes.constData(), size_t(bytes.size()));
    EXPECT_TRUE(pdf.starts_with("%PDF"));
    EXPECT_TRUE(pdf.find("%%EOF") != std::string::npos) << "the document is complete";
    EXPECT_EQ(CountPageObjects(pdf), int(r.pages.size()));
    EXPECT_EQ(r.pages.size(), peaks == 0 ? 1u : 3u);
  }
}

}  // namespace
}  // namespace elx::report
