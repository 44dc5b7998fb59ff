#pragma once
// The preview window of a report: its pages one at a time, zoom, page navigation, and printing
// through the printer dialog. Owns a copy of the report, so the caller may release its own.
#include <QWidget>

#include "platform/report/Report.h"

class QAction;
class QComboBox;
class QLabel;
class QScrollArea;

namespace elx::report {

class TReportPreview : public QWidget {
  Q_OBJECT
 public:
  explicit TReportPreview(TReport report, QWidget* parent = nullptr);

  int PageCount() const { return int(pages_.size()); }
  int PageIndex() const { return page_; }  // from 0
  void ShowPage(int index);                // clamped to the pages
  // Zoom factor, 1 = the paper's size on the screen; 0 fits the page width into the window.
  void SetZoom(double zoom);
  double Zoom() const { return zoom_; }
  // The page as shown now (for checks and screenshots).
  QImage PageImage() const;
  // Asks for a printer (QPrintDialog) and prints every page.
  void Print();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Refresh();
  double EffectiveZoom() const;

  TReport report_;
  TReportPages pages_;
  int page_ = 0;
  double zoom_ = 0;
  QScrollArea* scroll_;
  QLabel* view_;
  QLabel* pageLabel_;
  QComboBox* zoomBox_;
  QAction *first_, *previous_, *next_, *last_;
};

}  // namespace elx::report
