/*
 * Shows a report's pages one at a time as an image inside a scroll area, with toolbar and keyboard
 * navigation, a zoom choice and printing. The pages are generated once, in the constructor, from
 * the widget's own copy of the report. Every navigation or zoom change goes through ShowPage or
 * SetZoom, which clamp their argument and call Refresh. Refresh renders the current page through
 * PageImage at EffectiveZoom and updates the page label and the four navigation actions. A zoom of
 * 0 means fitting the page width, so only in that mode does a resize render the page again.
 */
#include "platform/report/ReportPreview.h"

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace elx::report {

namespace {
// Pixels of the screen per millimetre at zoom 1.
double ScreenPixelsPerMm(const QWidget* w) { return w->logicalDpiX() / 25.4; }
}  // namespace

// pages_ is built from report_ in the initializer list, which works because report_ is declared
// before pages_ and so is initialized first.
TReportPreview::TReportPreview(TReport report, QWidget* parent)
    : QWidget(parent), report_(std::move(report)), pages_(report_.Generate()) {
  setWindowTitle(tr("Preview"));
  auto* bar = new QToolBar(this);
  first_ = bar->addAction(tr("First"), this, [this] { ShowPage(0); });
  previous_ = bar->addAction(tr("Previous"), this, [this] { ShowPage(page_ - 1); });
  pageLabel_ = new QLabel(bar);
  pageLabel_->setMinimumWidth(90);
  pageLabel_->setAlignment(Qt::AlignCenter);
  bar->addWidget(pageLabel_);
  next_ = bar->addAction(tr("Next"), this, [this] { ShowPage(page_ + 1); });
  last_ = bar->addAction(tr("Last"), this, [this] { ShowPage(PageCount() - 1); });
  bar->addSeparator();
  zoomBox_ = new QComboBox(bar);
  // Item data is the zoom factor: 0 for page width, and each percentage divided by 100, so 150%
  // stores 1.5.
  zoomBox_->addItem(tr("Page width"), 0.0);
  for (int percent : {50, 75, 100, 150, 200}) zoomBox_->addItem(QString("%1%").arg(percent), percent / 100.0);
  bar->addWidget(zoomBox_);
  // activated is emitted only when the user picks an item, not when SetZoom selects one, so
  // SetZoom does not call itself.
  connect(zoomBox_, &QComboBox::activated, this, [this](int i) { SetZoom(zoomBox_->itemData(i).toDouble()); });
  bar->addSeparator();
  bar->addAction(tr("Print..."), this, [this] { Print(); });

  view_ = new QLabel;
  view_->setAlignment(Qt::AlignCenter);
  scroll_ = new QScrollArea(this);
  scroll_->setWidget(view_);
  scroll_->setWidgetResizable(true);
  scroll_->setAlignment(Qt::AlignCenter);
  scroll_->setBackgroundRole(QPalette::Dark);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(scroll_);
  resize(860, 1000);
  Refresh();
}

void TReportPreview::ShowPage(int index) {
  // The upper bound is kept at 0 or more because std::clamp needs lo <= hi. With 5 pages, index 7
  // gives 4; with no pages, every index gives 0.
  page_ = std::clamp(index, 0, std::max(0, PageCount() - 1));
  Refresh();
  scroll_->verticalScrollBar()->setValue(0);
}

void TReportPreview::SetZoom(double zoom) {
  zoom_ = std::clamp(zoom, 0.0, 8.0);
  // A zoom that is not in the list, such as 1.25, finds no item and leaves the box showing its
  // previous choice.
  int i = zoomBox_->findData(zoom_);
  if (i >= 0) zoomBox_->setCurrentIndex(i);
  Refresh();
}

double TReportPreview::EffectiveZoom() const {
  if (zoom_ > 0) return zoom_;
  // Page width: the paper fills the viewport's width, less a small border.
  double available = std::max(100, scroll_->viewport()->width() - 24);
  // Example: at 96 dpi a millimetre is about 3.78 pixels, so 210 mm of paper is about 794 pixels.
  // A viewport 818 pixels wide leaves 794 available, giving a zoom of about 1.0.
  return available / (report_.Layout().page.PaperWidth() * ScreenPixelsPerMm(this));
}

QImage TReportPreview::PageImage() const {
  const TPageSetup& paper = report_.Layout().page;
  const double scale = EffectiveZoom() * ScreenPixelsPerMm(this);
  // Each side is at least 1 pixel, so a very small zoom still yields a valid image.
  QImage image(std::max(1, int(paper.PaperWidth() * scale)), std::max(1, int(paper.PaperHeight() * scale)),
               QImage::Format_RGB32);
  image.fill(Qt::white);
  // With no pages the preview shows one blank white sheet of the paper's size.
  if (!pages_.empty()) {
    QPainter painter(&image);
    report_.RenderPage(painter, pages_, page_, QRectF(0, 0, image.width(), image.height()));
  }
  return image;
}

void TReportPreview::Refresh() {
  view_->setPixmap(QPixmap::fromImage(PageImage()));
  // With no pages the label reads page 0 of 0 rather than page 1 of 0.
  pageLabel_->setText(tr("Page %1 of %2").arg(PageCount() ? page_ + 1 : 0).arg(PageCount()));
  first_->setEnabled(page_ > 0);
  previous_->setEnabled(page_ > 0);
  next_->setEnabled(page_ + 1 < PageCount());
  last_->setEnabled(page_ + 1 < PageCount());
}

void TReportPreview::Print() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(report_.PageLayout());
  printer.setFullPage(true);
  printer.setDocName(QString::fromStdString(report_.Layout().title));
  QPrintDialog dialog(&printer, this);
  // Page ranges cannot be chosen, and Paint receives all of pages_.
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  if (dialog.exec() != QDialog::Accepted) return;
  printer.setFullPage(true);
  report_.Paint(printer, pages_);
}

void TReportPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (zoom_ <= 0) Refresh();
}

void TReportPreview::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_PageDown: ShowPage(page_ + 1); break;
    case Qt::Key_PageUp: ShowPage(page_ - 1); break;
    case Qt::Key_Home: ShowPage(0); break;
    case Qt::Key_End: ShowPage(PageCount() - 1); break;
    default: QWidget::keyPressEvent(event);
  }
}

}  // namespace elx::report
