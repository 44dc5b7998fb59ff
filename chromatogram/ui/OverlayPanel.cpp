/*
 * Builds the overlay manager as a grid that is rebuilt from scratch out of the window's documents.
 * It shows a title, then one row per document: the elided file name, plus Close and Activate or
 * Active when more than one document is shown. Below that is one row per data line: its name,
 * Active or Activate, a Visible box and a colour square. Button handlers change the form and then
 * call RequestUpdate, which queues a single rebuild and a data repaint after the current event.
 * Widgets are therefore not deleted while their own click is still being handled. While Update
 * runs, FRebuilding is raised and every handler ignores signals.
 */
#include "chromatogram/ui/OverlayPanel.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/ui/RecordText.h"
#include "chromatogram/AcqData.h"
#include "chromatogram/draw/ChromPainter.h"
#include "chromatogram/ui/SpecForm.h"
#include "core/VXObjFields.h"

namespace elx {

namespace {

// Side of the colour square; the small buttons are 4 pixels taller so that they line up with it.
constexpr int kRowHeight = 15;

// The panel's buttons all get the same fixed height, so each grid row keeps the same size.
QPushButton* SmallButton(QWidget* parent, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setFixedHeight(kRowHeight + 4);
  return b;
}

}  // namespace

// The panel uses an 8-point font. The grid starts empty, and Update fills it.
TOverlayPanel::TOverlayPanel(TSpectrumForm& form, QWidget* parent) : QFrame(parent), FForm(form) {
  setObjectName(QStringLiteral("OverlayPanel"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  QFont f = font();
  f.setPointSize(8);
  setFont(f);
  // The frame owns this grid. Update gets it back through layout() with a static_cast, so the
  // layout must stay a QGridLayout.
  new QGridLayout(this);
  Update();
}

// FPending merges several requests made within one event into one rebuild. The queued lambda has
// this panel as its context, so Qt drops it if the panel is destroyed first.
void TOverlayPanel::RequestUpdate() {
  if (FPending) return;
  FPending = true;
  QMetaObject::invokeMethod(this, [this] {
    FPending = false;
    Update();
    // A new active document or line, or a new colour, changes what is drawn, so the data caches
    // are dropped too.
    FForm.RequestRepaint(true);
  }, Qt::QueuedConnection);
}

void TOverlayPanel::Update() {
  // A counter rather than a flag, so a nested Update does not clear it early.
  ++FRebuilding;
  auto* grid = static_cast<QGridLayout*>(layout());
  // takeAt(0) until nothing is left empties the grid. The widget and its layout item are deleted
  // separately; a spacer item has no widget, and deleting null does nothing.
  while (QLayoutItem* item = grid->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  grid->setContentsMargins(6, 4, 6, 4);
  grid->setVerticalSpacing(2);
  int row = 0;
  // The title spans all four columns.
  grid->addWidget(new QLabel(tr("Overlay manager"), this), row++, 0, 1, 4);
  const int documents = FForm.DocumentCount();
  // The squares show the colours the lines are drawn in (a line without one of its own takes
  // one of the palette).
  std::vector<TAcqData*> shown;
  for (int i = 0; i < documents; ++i) shown.push_back(FForm.Document(i));
  // Read as one colour per data line, documents in list order. drawnIndex walks this list across
  // all documents, and any line beyond its end gets black.
  const std::vector<QColor> drawn = TChromPainter::LineColours(shown);
  size_t drawnIndex = 0;
  for (int i = 0; i < documents; ++i) {
    TAcqData& doc = *FForm.Document(i);
    // The name is elided in the middle to the width of 20 'M's. The tooltip keeps the full path.
    const QString name = fontMetrics().elidedText(FromRecordText(doc.FileName()), Qt::ElideMiddle,
                                                  fontMetrics().horizontalAdvance(QLatin1Char('M')) * 20);
    auto* file = new QLabel(name, this);
    file->setToolTip(FromRecordText(doc.FileName()));
    grid->addWidget(file, row, 0, 1, 2);
    // With a single document there is nothing to close or switch to, and RemoveDocument refuses to
    // go below two documents anyway.
    if (documents > 1) {
      QPushButton* close = SmallButton(this, tr("Close"));
      close->setObjectName(QStringLiteral("Close%1").arg(i));
      // The index i still matches the form's list when the click comes, because every change of
      // the list queues a rebuild that numbers the rows again.
      connect(close, &QPushButton::clicked, this, [this, i] {
        if (Rebuilding()) return;
        FForm.RemoveDocument(i);
        RequestUpdate();
      });
      grid->addWidget(close, row, 2);
      if (i == FForm.ActiveIndex()) {
        grid->addWidget(new QLabel(tr("Active"), this), row, 3);
      } else {
        QPushButton* activate = SmallButton(this, tr("Activate"));
        activate->setObjectName(QStringLiteral("Activate%1").arg(i));
        connect(activate, &QPushButton::clicked, this, [this, i] {
          if (Rebuilding()) return;
          FForm.ActivateDocument(i);
          RequestUpdate();
        });
        grid->addWidget(activate, row, 3);
      }
    }
    ++row;
    // One indented row per data line of this document.
    for (int l = 0; l < doc.LineCount(); ++l) {
      TVXADRc& rc = doc.LineRc(l);
      grid->addWidget(new QLabel(QStringLiteral("  ") + FromRecordText(doc.LineName(l)), this), row, 0);
      // The line at UsrDataIndex is the active one and gets a label instead of a button.
      if (l == doc.UsrDataIndex()) {
        grid->addWidget(new QLabel(tr("Active"), this), row, 1);
      } else {
        QPushButton* activate = SmallButton(this, tr("Activate"));
        connect(activate, &QPushButton::clicked, this, [this, &doc, l] {
          if (Rebuilding()) return;
          // The line is activated by its name, not by its index.
          doc.SetUsrDataIndex(doc.LineName(l));
          RequestUpdate();
        });
        grid->addWidget(activate, row, 1);
      }
      auto* visible = new QCheckBox(tr("Visible"), this);
      visible->setObjectName(QStringLiteral("Visible%1_%2").arg(i).arg(l));
      // A line counts as visible unless it has a view record with Hidden set. Without a view
      // record the box shows checked, and the handler below ignores clicks on it.
      visible->setChecked(!(rc.View && Get(*rc.View, TUDVRObj::Hidden)));
      connect(visible, &QCheckBox::clicked, this, [this, &rc](bool on) {
        if (Rebuilding() || !rc.View) return;
        Set(*rc.View, TUDVRObj::Hidden, !on);
        // Only a repaint: the box already shows the new state, so the rows need no rebuild.
        FForm.RequestRepaint(true);
      });
      grid->addWidget(visible, row, 2);
      // The line's colour: a click opens the colour dialog of its "Color" field.
      auto* colour = new QToolButton(this);
      colour->setFixedSize(kRowHeight, kRowHeight);
      // The fallback colour is used once the colour list runs out.
      const QColor c = drawnIndex < drawn.size() ? drawn[drawnIndex] : QColor(Qt::black);
      ++drawnIndex;
      colour->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;").arg(c.name()));
      connect(colour, &QToolButton::clicked, this, [this, &rc] {
        if (Rebuilding()) return;
        // BrowseColor returning true is taken as a new colour chosen; only then is the square
        // rebuilt to show it.
        if (rc.Line->FieldByName("Color").BrowseColor()) RequestUpdate();
      });
      grid->addWidget(colour, row, 3);
      ++row;
    }
  }
  // Widgets added to a frame that is already visible stay hidden until they are shown explicitly.
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->show();
  // The panel floats over the picture without a layout, so it sizes itself to its new rows.
  adjustSize();
  --FRebuilding;
}

}  // namespace elx
