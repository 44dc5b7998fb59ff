/*
 * Implements the chromatogram window. It holds a list of documents: the first is the window's own,
 * later ones are added as overlays, and one of them is active; TSpectrum works on the active one.
 * Painting goes into a cached layer image that is re-rendered only when invalid; rubber bands are
 * drawn on top of it. LockDraw and UnlockDraw hold repaints back until a multi-step change ends.
 * Mouse handling depends on the mode and runs gestures that lock drawing on press and unlock it in
 * FinishGesture. Watched records report through TWatch to RecordNotify, window commands and editor
 * events arrive in Notify, and an owned acquisition reports through AcqNotify and is driven by the
 * window's one-second timer.
 */
#include "chromatogram/ui/SpecForm.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QClipboard>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/Options.h"
#include "app/Settings.h"
#include "app/Timers.h"
#include "app/ui/MainForm.h"
#include "app/ui/RecordText.h"
#include "chromatogram/AcqData.h"
#include "chromatogram/ChromErrors.h"
#include "chromatogram/Spectrum.h"
#include "chromatogram/acq/AcqChannel.h"
#include "chromatogram/acq/AcqInfo.h"
#include "chromatogram/ui/AcqSerialPort.h"
#include "chromatogram/ui/RunPanel.h"
#include "core/FlagGuard.h"
#include "core/SafeFile.h"
#include "net/Channels.h"
#include "records/Sequences.h"
#include "chromatogram/print/ChromReport.h"
#include "chromatogram/ui/OverlayPanel.h"
#include "platform/report/ReportPreview.h"
#include "core/DocumentOps.h"
#include "core/DocumentWindows.h"
#include "core/NumText.h"
#include "core/Services.h"
#include "core/VXRegistry.h"

namespace elx {

namespace {

// The number of live windows. CreateSpecForm compares it with the MaxSpectrumFormCount option and
// opens no more beyond it.
int GOpenCount = 0;
// The window's timer period, which its acquisition is told too.
constexpr int kTickMs = 1000;

// The selection of a click: Shift a range, Ctrl one more, neither this one only.
int SelectMode(Qt::KeyboardModifiers keys) {
  // Selection codes for Select: 1 for Shift, 4 for Ctrl, 0 for neither. Shift wins when both are
  // held, so Shift+Ctrl gives 1.
  return (keys & Qt::ShiftModifier) ? 1 : (keys & Qt::ControlModifier) ? 4 : 0;
}


// Shorthand for turning record text into a QString.
QString Q(const std::string& s) { return FromRecordText(s); }

// Keeps the part after the last slash or backslash: "dir\sub/a.vxm" gives "a.vxm". A name without
// any separator is returned whole.
std::string FilePart(const std::string& path) {
  const size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? path : path.substr(p + 1);
}

// A change of what the window shows, not of the documents: each keeps the modified state it had
// (a document that had no changes still has none to save or to be asked about).
class TViewChange {
 public:
  // Records each document's modified state at construction; null entries are skipped.
  explicit TViewChange(const std::vector<TAcqData*>& docs) {
    for (TAcqData* d : docs)
      if (d) FDocs.push_back({d, d->FileObj().Modified()});
  }
  explicit TViewChange(TAcqData* doc) : TViewChange(std::vector<TAcqData*>{doc}) {}
  // Only documents that were unmodified are reset. Whatever happens between construction and
  // destruction therefore leaves such a document unmodified, while one that was already modified
  // stays so.
  ~TViewChange() {
    for (const auto& [doc, modified] : FDocs)
      if (!modified) doc->FileObj().SetModified(false);
  }
  // Not copyable, so each snapshot is restored exactly once.
  TViewChange(const TViewChange&) = delete;
  TViewChange& operator=(const TViewChange&) = delete;

 private:
  std::vector<std::pair<TAcqData*, bool>> FDocs;
};

// Width 10 with 2 decimals and the like: right-aligned fixed numbers.
std::string Fixed(double v, int width, int decimals) {
  char buf[64];
  // The width and the decimals are passed to the format as arguments. Fixed(1.5, 10, 2) gives "
  // 1.50"; a width of 0 adds no padding.
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
  return buf;
}

}  // namespace

// The picture: painting and the mouse go to the window.
class TSpectrumForm::TBox : public QWidget {
 public:
  // The box is a child of the form and is laid out below the tool strip. With WA_OpaquePaintEvent,
  // Qt skips clearing the background before a paint, because the layer image covers the box.
  explicit TBox(TSpectrumForm& form) : QWidget(&form), FForm(form) {
    setObjectName(QStringLiteral("PaintBox"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 150);
  }

 protected:
  // All painting is done by the form, in PaintBox.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    FForm.PaintBox(p);
  }
  // Event positions are rounded to whole pixels before the form sees them.
  void mousePressEvent(QMouseEvent* e) override { FForm.MouseDown(e->position().toPoint(), e->button(), e->modifiers()); }
  void mouseMoveEvent(QMouseEvent* e) override { FForm.MouseMove(e->position().toPoint()); }
  void mouseReleaseEvent(QMouseEvent* e) override { FForm.MouseUp(e->position().toPoint(), e->button(), e->modifiers()); }
  // A new size changes the plot rectangle and makes every cached screen position stale. The
  // floating report panel also follows the right edge.
  void resizeEvent(QResizeEvent*) override {
    FForm.ComputePlotRect();
    FForm.RequestRepaint(true);
    FForm.PlaceReportPanel();
  }

 private:
  TSpectrumForm& FForm;
};

// Hears one record of a shown document (its sample, peaks or baseline).
class TSpectrumForm::TWatch : public TVXObjBasicUsr {
 public:
  // Attaches to the record through SetVXObj. Doc tells which document the watch belongs to, and
  // Unwatch removes watches by it.
  TWatch(TSpectrumForm& form, const TAcqData& doc, TVXObj& rec) : Doc(&doc), FForm(form) { SetVXObj(&rec); }
  intptr_t Notify(int code, TVXSender* sender) override {
    // The record is taken before the base handler runs and is passed to the form after it.
    TVXObj* rec = VXObj();
    const intptr_t r = TVXObjBasicUsr::Notify(code, sender);
    // Only changes and destruction reach the form. The base handler's result is returned
    // unchanged.
    if (rec && (code == vxnChanged || code == vxnDestroyed)) FForm.RecordNotify(code, *rec);
    return r;
  }
  const TAcqData* Doc;

 private:
  TSpectrumForm& FForm;
};

int TSpectrumForm::OpenCount() { return GOpenCount; }

// The view starts from the one saved in the options when the last window closed, and Bind replaces
// it with the document's own.
TSpectrumForm::TSpectrumForm(QWidget* parent) : QWidget(parent), FSpectrum(std::make_unique<TSpectrum>()) {
  setObjectName(QStringLiteral("SpectrumForm"));
  ++GOpenCount;
  const TOptions& o = Options();
  FView = {o.MinX, o.MinY, o.MaxX, o.MaxY};
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // BuildTools adds the strip to the layout first, so it sits above the picture.
  BuildTools();
  FBox = new TBox(*this);
  layout->addWidget(FBox, 1);
  FLogMemo = new QPlainTextEdit(this);
  FLogMemo->setObjectName(QStringLiteral("LogMemo"));
  FLogMemo->setReadOnly(true);
  // The log keeps at most 2000 lines; older lines are dropped.
  FLogMemo->setMaximumBlockCount(2000);
  FLogMemo->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 8));
  FLogMemo->setFixedHeight(110);
  FLogMemo->hide();
  layout->addWidget(FLogMemo);
  BuildPopup();
  // The report: a small floating panel over the picture.
  FReportPanel = new QWidget(FBox);
  FReportPanel->setObjectName(QStringLiteral("ReportPanel"));
  FReportPanel->setAutoFillBackground(true);
  auto* rl = new QVBoxLayout(FReportPanel);
  rl->setContentsMargins(4, 4, 4, 4);
  rl->addWidget(new QLabel(tr("Report"), FReportPanel));
  FReportMemo = new QPlainTextEdit(FReportPanel);
  FReportMemo->setReadOnly(true);
  FReportMemo->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 8));
  rl->addWidget(FReportMemo);
  FReportPanel->resize(240, 200);
  FReportPanel->hide();
  // Over the picture's bottom right while the acquisition waits for its start mark.
  FRunPanel = new TRunPanel(FBox);
  // Run starts the acquisition at once and Stop stops it; the caption shows the new state either
  // way.
  FRunPanel->OnRun = [this] {
    if (FAcq) FAcq->Start();
    UpdateCaption();
  };
  FRunPanel->OnStop = [this] {
    if (FAcq) FAcq->Stop();
    UpdateCaption();
  };
  // The timer is registered with this form as its owner. The destructor removes it with the same
  // callback.
  Timers().AddTimer(kTickMs, TTimerCallback::Of<&TSpectrumForm::OnTick>(this), this);
  resize(900, 560);
  // Computed once now, so the plot rectangle is valid before the first resize event arrives.
  ComputePlotRect();
}

// FDestroying comes first so that paints, ticks and notifications return at once. The acquisition
// is dropped before the documents, since it is built on one of them (see CreateAcquisitionForm).
// The spectrum, watches and caches let go of the documents before FDocs destroys them.
TSpectrumForm::~TSpectrumForm() {
  LogLine("SpecForm.FormDestroy begin");
  FDestroying = true;
  Timers().RemoveTimer(TTimerCallback::Of<&TSpectrumForm::OnTick>(this));
  FAcq.reset();
  FSpectrum->SetData(nullptr);
  FWatches.clear();
  FCaches.Clear();
  FDocs.clear();
  --GOpenCount;
  // The current view becomes the start view of the next window.
  SaveLastView();
  LogLine("SpecForm.FormDestroy end");
}

void TSpectrumForm::SaveLastView() {
  TOptions& o = Options();
  o.MinX = float(FView.MinX);
  o.MinY = float(FView.MinY);
  o.MaxX = float(FView.MaxX);
  o.MaxY = float(FView.MaxY);
}

void TSpectrumForm::BuildTools() {
  auto* strip = new QWidget(this);
  strip->setObjectName(QStringLiteral("ToolStrip"));
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(3);
  // One checkable button per mouse mode. FModeButtons keeps each by its mode number, so SetMode
  // can check the right one.
  struct TModeButton {
    int Mode;
    const char* Name;
    const char* Text;
    const char* Hint;
  } buttons[] = {
      {smBaseline, "BaseLineCreate_Btn", "Baseline", "Create baseline sections (Shift: stay in the mode)"},
      {smZoom, "ZoomIn_Btn", "Zoom", "Zoom to a rectangle (Shift: stay in the mode)"},
      {smPeaks, "DefinePeaksSpeedButton", "Peaks", "Define peaks (Shift: stay in the mode)"},
      {smPosition, "ShowPos_Btn", "Position", "Show the mouse position"},
      {smOverlay, "Overlay_Btn", "Overlay", "Open further files into this window"},
  };
  for (const TModeButton& b : buttons) {
    auto* t = new QToolButton(strip);
    t->setObjectName(QString::fromLatin1(b.Name));
    t->setText(tr(b.Text));
    t->setToolTip(tr(b.Hint));
    t->setCheckable(true);
    t->setAutoRaise(true);
    const int mode = b.Mode;
    // The button asks the window, which then changes the mode outside the button's own handling.
    connect(t, &QToolButton::clicked, this, [this, mode, t] {
      const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
      t->setChecked(FMode == mode);
      const int wanted = FMode == mode ? 0 : mode;
      // The mode travels as a pointer-sized integer in Notify's sender argument, and Notify turns
      // it back into an integer.
      QMetaObject::invokeMethod(this, [this, wanted, shift] { Notify(shift ? kSetStickyMode : kSetMouseMode, reinterpret_cast<const void*>(intptr_t(wanted))); }, Qt::QueuedConnection);
    });
    FModeButtons[mode] = t;
    row->addWidget(t);
  }
  auto* restore = new QToolButton(strip);
  restore->setObjectName(QStringLiteral("ZoomOut_Btn"));
  restore->setText(tr("Back"));
  restore->setToolTip(tr("Restore last margins"));
  restore->setAutoRaise(true);
  // Back pops the view history that SetSubView pushed.
  connect(restore, &QToolButton::clicked, this, &TSpectrumForm::RestoreLastMargins);
  row->addWidget(restore);
  row->addSpacing(12);
  FMethodBox = new QToolButton(strip);
  FMethodBox->setObjectName(QStringLiteral("MethodBox"));
  FMethodBox->setAutoRaise(true);
  FMethodBox->setToolTip(tr("Load the method from a file"));
  // The method box loads a method (command 1), and the calibration box picks a calibration file
  // (command 2).
  connect(FMethodBox, &QToolButton::clicked, this, [this] { MethodFileCommand(1); });
  FCalibrationBox = new QToolButton(strip);
  FCalibrationBox->setObjectName(QStringLiteral("CalibrationBox"));
  FCalibrationBox->setAutoRaise(true);
  FCalibrationBox->setToolTip(tr("Select the calibration file"));
  connect(FCalibrationBox, &QToolButton::clicked, this, [this] { MethodFileCommand(2); });
  row->addWidget(FMethodBox);
  row->addSpacing(8);
  row->addWidget(FCalibrationBox);
  row->addStretch(1);
  // Hidden until the ShowXY view option or the position mode turns it on.
  FPositionBox = new QLineEdit(strip);
  FPositionBox->setObjectName(QStringLiteral("PositionBox"));
  FPositionBox->setReadOnly(true);
  FPositionBox->setFixedWidth(130);
  FPositionBox->hide();
  row->addWidget(FPositionBox);
  FReportBox = new QCheckBox(tr("Rep."), strip);
  FReportBox->setObjectName(QStringLiteral("ReportBox"));
  // Rep. is view option 4, ShowReport.
  connect(FReportBox, &QCheckBox::clicked, this, [this](bool on) { SetViewOption(4, on); });
  row->addWidget(FReportBox);
  // The form's layout is the QVBoxLayout made in the constructor.
  layout()->addWidget(strip);
}

// ------------------------------------------------------------------------------ documents

std::vector<TAcqData*> TSpectrumForm::DocList() const {
  // Raw pointers in list order: the window's own document first, then overlays in the order they
  // were added. The painter colours overlays by this order.
  std::vector<TAcqData*> docs;
  for (const auto& d : FDocs) docs.push_back(d.get());
  return docs;
}

TAcqData* TSpectrumForm::ActiveDocument() const {
  // Null when no document is bound (FActive is -1) or the index is stale. Every caller treats null
  // as "nothing to do".
  return FActive >= 0 && FActive < int(FDocs.size()) ? FDocs[size_t(FActive)].get() : nullptr;
}

void TSpectrumForm::Watch(TAcqData& doc) {
  // Three records of each document are watched: the sample, the peaks and the baseline.
  for (TVXObj* r : {static_cast<TVXObj*>(&doc.Sample()), static_cast<TVXObj*>(&doc.Peaks()), static_cast<TVXObj*>(&doc.Baseline())})
    FWatches.push_back(std::make_unique<TWatch>(*this, doc, *r));
}

void TSpectrumForm::Unwatch(const TAcqData& doc) {
  // Drops every watch of this document, found by its Doc pointer.
  std::erase_if(FWatches, [&doc](const std::unique_ptr<TWatch>& w) { return w->Doc == &doc; });
}

// Everything bound before is dropped first, including the acquisition and any overlays. A null
// document leaves an empty window with FActive at -1.
void TSpectrumForm::Bind(std::unique_ptr<TAcqData> doc) {
  FAcq.reset();
  FRunPanel->hide();
  FSpectrum->SetData(nullptr);
  FWatches.clear();
  FCaches.Clear();
  FDocs.clear();
  FActive = -1;
  if (!doc) return;
  TAcqData& d = *doc;
  FDocs.push_back(std::move(doc));
  Watch(d);
  FActive = 0;
  FSpectrum->SetData(&d);
  // false: the view is taken without reloading the document's scale record.
  TakeViewFromDocument(false);
  ApplyViewOptions();
  // Held so that the view and caption steps below cause one repaint, when the lock is released,
  // instead of several.
  LockDraw();
  ComputePlotRect();
  ApplyView(FView);
  UpdateCaption();
  UpdateBoxes();
  FCaches.Clear();
  UnlockDraw();
  // Taking and applying the view can touch the document's records, but a freshly bound document
  // has nothing to save.
  d.FileObj().SetModified(false);
}

// Bind drops any previous acquisition first, so the new one is the only one the window hears from.
// Its notifications come with the same period as the window's timer.
void TSpectrumForm::BindAcquisition(std::unique_ptr<TAcqData> doc, std::unique_ptr<TAcqInfo> acq) {
  Bind(std::move(doc));
  FAcq = std::move(acq);
  if (FAcq) FAcq->SetNotify([this](TAcqNotify code, TAcqInfo& a) { AcqNotify(code, a); }, kTickMs, true);
  // If the log is visible, it is hidden and toggled back on. This hooks the new acquisition's
  // diagnostics to the log.
  if (FAcq && !FLogMemo->isHidden()) {
    FLogMemo->hide();
    ToggleLog();
  }
  UpdateCaption();
}

// The new document is appended as an overlay and becomes active. The view widens to the union of
// all documents.
void TSpectrumForm::AddDocument(std::unique_ptr<TAcqData> doc) {
  if (!doc) return;
  TAcqData& d = *doc;
  FDocs.push_back(std::move(doc));
  Watch(d);
  FActive = int(FDocs.size()) - 1;
  FSpectrum->SetData(&d);
  const std::vector<TAcqData*> docs = DocList();
  // UnionView takes const pointers, so the list is copied into that type.
  FView = UnionView(std::vector<const TAcqData*>(docs.begin(), docs.end()));
  LockDraw();
  ComputePlotRect();
  ApplyView(FView);
  UpdateCaption();
  UnlockDraw();
  // The panel rebuild is queued, not run now, in case this call comes from one of the panel's own
  // handlers.
  if (FOverlayPanel) FOverlayPanel->RequestUpdate();
}

bool TSpectrumForm::RemoveDocument(int index) {
  // Returns false, and does nothing, for an index outside the list or when only one document is
  // left.
  if (FDocs.size() < 2 || index < 0 || index >= int(FDocs.size())) return false;
  TAcqData* d = FDocs[size_t(index)].get();
  Unwatch(*d);
  // The document's cached screen data goes before the document itself.
  FCaches.Discard(d);
  // The spectrum is detached before the erase, so it never points at a destroyed document.
  if (FSpectrum->Data() == d) FSpectrum->SetData(nullptr);
  FDocs.erase(FDocs.begin() + index);
  // The active number stays the same unless it fell off the end. With three documents and document
  // 2 active, removing 0 leaves FActive at 2, which is then clamped to 1: the same document. With
  // document 1 active, removing 0 leaves FActive at 1, which is now the former document 2.
  if (FActive >= int(FDocs.size())) FActive = int(FDocs.size()) - 1;
  FSpectrum->SetData(ActiveDocument());
  UpdateCaption();
  RequestRepaint(true);
  if (FOverlayPanel) FOverlayPanel->RequestUpdate();
  return true;
}

// An invalid index is ignored. The method and calibration boxes switch to the newly active
// document.
void TSpectrumForm::ActivateDocument(int index) {
  if (index < 0 || index >= int(FDocs.size())) return;
  FActive = index;
  FSpectrum->SetData(ActiveDocument());
  UpdateBoxes();
  if (FOverlayPanel) FOverlayPanel->RequestUpdate();
}

void TSpectrumForm::TakeViewFromDocument(bool reload) {
  TAcqData* d = ActiveDocument();
  if (!d) return;
  // A new document is read as mode 0. reload is passed through to TakeView.
  FView = TakeView(*d, d->Mode() == TDataFile::dmNew ? 0 : d->Mode(), reload);
}

// elx::ApplyView writes the limits into every document's view records and returns the view that
// results, which becomes FView. TViewChange keeps those writes from counting as changes to save.
void TSpectrumForm::ApplyView(TChromView view) {
  const std::vector<TAcqData*> docs = DocList();
  TViewChange viewOnly(docs);  // the view limits records follow the view
  FView = elx::ApplyView(docs, view);
  RequestRepaint(true);
}

void TSpectrumForm::ComputePlotRect() {
  // Margins for the axes come from the box's font: the width of 'M' and the line height. Before
  // the box exists, the form's own font and size are used.
  const QFontMetrics fm(FBox ? FBox->font() : font());
  const int W = fm.horizontalAdvance(QLatin1Char('M')), H = fm.height();
  const QSize s = FBox ? FBox->size() : size();
  FPlot = elx::PlotRect(W, H, s.width(), s.height());
}

bool TSpectrumForm::ToScreen(double xSeconds, double y, QPoint& at) const {
  TAcqData* d = ActiveDocument();
  if (!d) return false;
  int x = 0, py = 0;
  // The point is converted even when it lies outside the plot; the return value tells whether it
  // is inside (region 0).
  const int region = d->ToScreen(TChromPoint{float(xSeconds), float(y)}, FPlot, x, py);
  at = QPoint(x, py);
  return region == 0;
}

bool TSpectrumForm::SetSubView(QPoint a, QPoint b) {
  TAcqData* d = ActiveDocument();
  if (!d) return false;
  // SubView turns two pixel corners into a view of the active document.
  const SetSubViewResult r = SubView(*d, FPlot, {a.x(), a.y()}, {b.x(), b.y()});
  if (!r.LogText.empty()) LogLine(r.LogText);
  // An unchanged view adds nothing to the history, so Back never restores the same view twice.
  if (!r.Changed) return false;
  FHistory.Push(FView);
  ApplyView(r.View);
  return true;
}

// Does nothing when the history is empty.
void TSpectrumForm::RestoreLastMargins() {
  TChromView v;
  if (FHistory.Pop(v)) ApplyView(v);
}

// ------------------------------------------------------------------------------ painting

void TSpectrumForm::LockDraw() { ++FDrawLock; }

// An unmatched unlock is logged and ignored, so the counter never goes below zero. Nested locks
// repaint only when the outermost one is released.
void TSpectrumForm::UnlockDraw() {
  if (FDrawLock == 0) {
    LogLine("Uneven UnlockDraw");
    return;
  }
  if (--FDrawLock == 0 && FRepaintPending) {
    FRepaintPending = false;
    if (FBox) FBox->update();
  }
}

// data = true also drops the data caches, so the curves are recomputed from the documents; false
// only repaints the layer from the existing caches. While drawing is locked, the request is only
// noted.
void TSpectrumForm::RequestRepaint(bool data) {
  if (data) FCaches.Clear();
  FLayerValid = false;
  if (FDrawLock > 0) {
    FRepaintPending = true;
    return;
  }
  if (FBox) FBox->update();
}

// A new size needs a new image, and the caches hold positions for the old size, so both are
// renewed together.
void TSpectrumForm::RenderLayer() {
  const QSize s = FBox->size();
  if (FLayer.size() != s) {
    FLayer = QImage(s, QImage::Format_RGB32);
    FCaches.Clear();
  }
  QPainter p(&FLayer);
  // The background is painted even when no document is bound.
  TChromPainter::PaintBackground(p, FLayer.rect(), false);
  if (TAcqData* d = ActiveDocument()) {
    // In list order: the overlay colour of a document is that of its place in the list.
    const std::vector<TAcqData*> docs = DocList();
    // Paint options come from the active document and apply to every shown one.
    TChromPaintOptions o = PaintOptionsFrom(*d);
    // A window of a new acquisition names its channel over the plot.
    if (FAcq && FAcq->Channel() && FAcq->Channel()->Record()) {
      o.NewAcquisition = true;
      o.ChannelName = FAcq->Channel()->ChannelName();
      o.ChannelColor = Get(*FAcq->Channel()->Record(), TVXNObj::Color);
    }
    FPainter.Paint(p, docs, FView, FPlot, o);
  }
  FLayerValid = true;
}

// FPainting stops a nested paint. While drawing is locked, the previous layer stays on screen and
// is not re-rendered.
void TSpectrumForm::PaintBox(QPainter& p) {
  if (FDestroying || FPainting) return;
  TFlagGuard guard(FPainting);
  if (!FLayerValid && FDrawLock == 0) RenderLayer();
  if (!FLayer.isNull()) p.drawImage(0, 0, FLayer);
  // Rubber bands on top: the zoom rectangle and the position cross.
  if (FZooming) {
    p.setPen(QPen(QColor(40, 90, 200), 1, Qt::DashLine));
    p.setBrush(QColor(40, 90, 200, 30));
    // Normalised because a drag can go in any direction.
    p.drawRect(QRect(FPress, FLast).normalized());
  }
  if (FGesture == TGesture::DefinePeak || FGesture == TGesture::DefineBaseline) {
    // The band runs from the press column to the pointer's column over the whole plot height.
    // MouseMove has already clamped FLast to the gesture's limits.
    const QRect band(QPoint(std::min(FPress.x(), FLast.x()), FPlot.Top + 1), QPoint(std::max(FPress.x(), FLast.x()), FPlot.Bottom));
    p.fillRect(band, QBrush(QColor(40, 90, 200, 90), Qt::BDiagPattern));
    p.setPen(QPen(QColor(40, 90, 200), 1));
    p.drawLine(band.topLeft(), band.bottomLeft());
    p.drawLine(band.topRight(), band.bottomRight());
  }
  // Split and end moves show the target column as one dashed line.
  if (FGesture == TGesture::SplitBaseline || FGesture == TGesture::MovePeakEnd || FGesture == TGesture::MoveBaselineEnd) {
    p.setPen(QPen(QColor(200, 40, 40), 1, Qt::DashLine));
    p.drawLine(FLast.x(), FPlot.Top, FLast.x(), FPlot.Bottom);
  }
  // The crosshair is drawn only while the pointer is inside the plot.
  if (FMode == smPosition && FLast.x() >= FPlot.Left && FLast.x() <= FPlot.Right && FLast.y() >= FPlot.Top &&
      FLast.y() <= FPlot.Bottom) {
    p.setPen(QPen(QColor(120, 120, 120), 1, Qt::DotLine));
    p.drawLine(FLast.x(), FPlot.Top, FLast.x(), FPlot.Bottom);
    p.drawLine(FPlot.Left, FLast.y(), FPlot.Right, FLast.y());
  }
}

// Renders even while drawing is locked, so the caller always gets a current picture.
QImage TSpectrumForm::Picture() {
  if (!FLayerValid) RenderLayer();
  return FLayer;
}

// Draws into its own image with its own caches, so the screen layer and screen caches stay as they
// are. Printing uses the print frame. Without a document, only the background is drawn.
QImage TSpectrumForm::RenderPicture(const QSize& size, bool printing, bool report) {
  QImage image(size, QImage::Format_RGB32);
  TAcqData* d = ActiveDocument();
  QPainter p(&image);
  TChromPainter::PaintBackground(p, image.rect(), printing);
  if (!d) return image;
  const QFontMetrics fm(p.font());
  const TPixelRect frame =
      printing ? PrintRect(fm.horizontalAdvance(QLatin1Char('M')), fm.height(), size.width(), size.height())
               : elx::PlotRect(fm.horizontalAdvance(QLatin1Char('M')), fm.height(), size.width(), size.height());
  // Other caches for another target; the screen's are rebuilt afterwards.
  TScrBufs caches;
  TChromPainter painter(caches);
  TChromPaintOptions o = PaintOptionsFrom(*d);
  o.Printing = printing;
  o.Report = report;
  const std::vector<TAcqData*> docs = DocList();
  painter.Paint(p, docs, FView, frame, o);
  return image;
}

// ------------------------------------------------------------------------------ view options

void TSpectrumForm::ApplyViewOptions() {
  // Without a view options record, the panels stay as they are.
  TAcqData* d = ActiveDocument();
  if (!d) return;
  const TVXObj* vo = d->View().FindChild(VXVOID);
  if (!vo) return;
  ShowReportPanel(Get(*vo, TVXVOObj::ShowReport));
  FPositionBox->setVisible(Get(*vo, TVXVOObj::ShowXY));
  RequestRepaint(true);
}

// Found or created. A new record copies what is drawn now, together with the current state of the
// report panel and position box, so creating it changes nothing on screen.
TVXObj& TSpectrumForm::ViewOptions(TAcqData& d) {
  if (TVXObj* vo = d.View().FindChild(VXVOID)) return *vo;
  // Without the record every layer is drawn: the new record keeps them so.
  const TChromPaintOptions shown = PaintOptionsFrom(d);
  TVXObj& vo = *d.View().Add(VXVOID);
  Set(vo, TVXVOObj::ShowData, shown.ShowData);
  Set(vo, TVXVOObj::ShowAxis, shown.ShowAxis);
  Set(vo, TVXVOObj::ShowPeaks, shown.ShowPeaks);
  Set(vo, TVXVOObj::ShowBaseline, shown.ShowBaseline);
  Set(vo, TVXVOObj::ShowHeader, shown.ShowHeader);
  Set(vo, TVXVOObj::ShowReport, !FReportPanel->isHidden());
  Set(vo, TVXVOObj::ShowXY, !FPositionBox->isHidden());
  Set(vo, TVXVOObj::PointCircleRadius, int32_t(shown.PointCircleRadius));
  return vo;
}

// Numbers 0 to 6 select, in order: data, axis, baseline, peaks, report, position (XY) and header.
// Any other number does nothing. The setting is part of the view, so TViewChange keeps the
// document's modified state.
void TSpectrumForm::SetViewOption(int number, bool on) {
  TAcqData* d = ActiveDocument();
  if (!d || number < 0 || number > 6) return;
  TViewChange viewOnly(d);
  TVXObj& vo = ViewOptions(*d);
  static constexpr TFieldRef<bool> kFields[] = {TVXVOObj::ShowData, TVXVOObj::ShowAxis, TVXVOObj::ShowBaseline,
                                                TVXVOObj::ShowPeaks, TVXVOObj::ShowReport, TVXVOObj::ShowXY,
                                                TVXVOObj::ShowHeader};
  Set(vo, kFields[number], on);
  switch (number) {
    case 0: break;
    // Hiding the peaks while defining peaks leaves the peaks mode.
    case 3:
      if (!on && FMode == smPeaks) SetMode(smNormal);
      RequestRepaint();
      break;
    // The report and position options show or hide widgets and need no repaint.
    case 4: ShowReportPanel(on); break;
    case 5: FPositionBox->setVisible(on); break;
    // The axis, baseline and header options repaint from the existing caches.
    default: RequestRepaint(); break;
  }
}

// The check box follows the panel, so code that switches the panel keeps the two in step. The text
// is refreshed before the panel is shown.
void TSpectrumForm::ShowReportPanel(bool on) {
  FReportBox->setChecked(on);
  if (on) {
    RefreshReport();
    PlaceReportPanel();
    FReportPanel->show();
    FReportPanel->raise();
  } else {
    FReportPanel->hide();
  }
}

// At the top right of the picture, over the plot's right part rather than over the header.
void TSpectrumForm::PlaceReportPanel() {
  // 12 pixels from the top and right edges, and at the left edge when the box is too narrow.
  if (FReportPanel) FReportPanel->move(std::max(0, FBox->width() - FReportPanel->width() - 12), 12);
}

// The peaks are recalculated on every call, even with the panel hidden; an error is logged and the
// text is still built. One line is written per peak: its time in minutes and its area in percent.
// A peak with X = 90 s and Ratio = 0.25 gives "      1.50  25.00".
void TSpectrumForm::RefreshReport() {
  TAcqData* d = ActiveDocument();
  if (!d) return;
  try {
    FSpectrum->RecalcPeaks();
  } catch (const std::exception& e) {
    LogLine(std::string("ERR: ") + e.what());
  }
  if (!FReportPanel->isVisible() && !FReportBox->isChecked()) return;
  std::string text = std::string(Tr("File")) + ": " + d->FileName() + "\n";
  text += std::string(Tr("Time")) + " [min.] " + std::string(Tr("Area")) + "[%]\n";
  for (int i = 0; i < d->Peaks().Count(); ++i) {
    TVXObj* p = d->Peaks().Child(i);
    // The peak list can hold other records; only peak records are listed.
    if (p->RecID() != VXPRID) continue;
    text += Fixed(Get(*p, TVXPRObj::X) / 60.0, 10, 2) + Fixed(Get(*p, TVXPRObj::Ratio) * 100.0, 7, 2) + "\n";
  }
  FReportMemo->setPlainText(Q(text));
}

QString TSpectrumForm::PositionText() const { return FPositionBox->text(); }
QString TSpectrumForm::MethodBoxText() const { return FMethodBox->text(); }
QString TSpectrumForm::CalibrationBoxText() const { return FCalibrationBox->text(); }

// ------------------------------------------------------------------------------ modes

void TSpectrumForm::SetMode(int mode, bool sticky) {
  // Leave every mode first.
  for (QToolButton* b : FModeButtons)
    if (b) b->setChecked(false);
  FZooming = false;
  // Uses the mode being left: leaving the position mode hides the position box again.
  if (FMode == smPosition) SetViewOption(5, false);
  FOverlay = false;
  if (FOverlayPanel) FOverlayPanel->hide();
  FBox->unsetCursor();
  // Modes outside 0 to 5 are clamped.
  FMode = std::clamp(mode, 0, 5);
  // Normal mode clears stickiness. A sticky request sets it, and a plain request leaves it as it
  // was: after a sticky zoom, a plain request for peaks keeps FSticky true.
  if (FMode == smNormal) FSticky = false;
  else if (sticky) FSticky = true;
  if (QToolButton* b = FModeButtons[FMode]) b->setChecked(true);
  switch (FMode) {
    // Entering the baseline or peaks mode makes its layer visible first, so the user sees what
    // they edit.
    case smBaseline: SetViewOption(2, true); FBox->setCursor(Qt::CrossCursor); break;
    case smZoom: FBox->setCursor(Qt::CrossCursor); break;
    case smPeaks: SetViewOption(3, true); FBox->setCursor(Qt::UpArrowCursor); break;
    case smPosition: SetViewOption(5, true); FBox->setCursor(Qt::CrossCursor); break;
    case smOverlay:
      FOverlay = true;
      // Created on first use as a child of the box and reused afterwards. It is rebuilt and moved
      // to the plot's top left each time the mode is entered.
      if (!FOverlayPanel) FOverlayPanel = new TOverlayPanel(*this, FBox);
      FOverlayPanel->Update();
      FOverlayPanel->move(FPlot.Left + 8, FPlot.Top + 8);
      FOverlayPanel->show();
      FOverlayPanel->raise();
      break;
    default: break;
  }
  FBox->update();
}

// ------------------------------------------------------------------------------ mouse

TVXObj* TSpectrumForm::PeakInTopBand(QPoint at) const {
  TAcqData* d = ActiveDocument();
  if (!d) return nullptr;
  const int band = FBox->fontMetrics().horizontalAdvance(QStringLiteral("MMMMM"));
  if (at.y() < FPlot.Top || at.y() > FPlot.Top + band) return nullptr;
  for (int i = 0; i < d->Peaks().Count(); ++i) {
    TVXObj* p = d->Peaks().Child(i);
    if (p->RecID() != VXPRID) continue;
    QPoint a, b;
    ToScreen(Get(*p, TVXPRObj::X1), Get(*p, TVXPRObj::Y1), a);
    ToScreen(Get(*p, TVXPRObj::X2), Get(*p, TVXPRObj::Y2), b);
    if (at.x() >= a.x() && at.x() <= b.x()) return p;
  }
  return nullptr;
}

// The X1 and X2 fields are looked up by name, so this works for both peak and baseline records.
// Only the screen columns are used.
std::pair<int, int> TSpectrumForm::Columns(const TVXObj& rec) const {
  QPoint a, b;
  ToScreen(rec.GetFloatValue(rec.Desc().FieldByName("X1")), 0, a);
  ToScreen(rec.GetFloatValue(rec.Desc().FieldByName("X2")), 0, b);
  return {a.x(), b.x()};
}

// Inclusive on both end columns.
TVXObj* TSpectrumForm::PeakCovering(int x) const {
  TAcqData* d = ActiveDocument();
  if (!d) return nullptr;
  for (int i = 0; i < d->Peaks().Count(); ++i) {
    TVXObj* p = d->Peaks().Child(i);
    if (p->RecID() != VXPRID) continue;
    const auto [x1, x2] = Columns(*p);
    if (x >= x1 && x <= x2) return p;
  }
  return nullptr;
}

// Strict at both ends, so a press on a section's end column does not count as inside it.
TVXObj* TSpectrumForm::SegmentCovering(int x) const {
  TAcqData* d = ActiveDocument();
  if (!d) return nullptr;
  for (int i = 0; i < d->Baseline().Count(); ++i) {
    TVXObj* s = d->Baseline().Child(i);
    if (s->RecID() != VXBRID) continue;
    const auto [x1, x2] = Columns(*s);
    if (x > x1 && x < x2) return s;
  }
  return nullptr;
}

// The column becomes a time, and FindPoint picks the data point for that time. With no document,
// or no point found, the result keeps its defaults.
TIndexedPoint TSpectrumForm::PointAtColumn(int x) const {
  TAcqData* d = ActiveDocument();
  TIndexedPoint out;
  if (!d) return out;
  const TChromPoint at = d->FromScreen(x, FPlot.Bottom, FPlot);
  TChromPoint p;
  int32_t index = -1;
  if (d->FindPoint(at.X, p, index)) out = {p.X, p.Y, index};
  return out;
}

// Each peak end has a hook: an 8-pixel stretch inward from the end's column, 8 pixels beyond the
// baseline, with 2 pixels of slack up and down. For a left end at column 100 with its baseline at
// y = 300 and the signal upward, the hook is y = 308 between columns 100 and 108, so a press at
// (104, 309) hits it.
bool TSpectrumForm::StartPeakEnd(QPoint at) {
  TAcqData* d = ActiveDocument();
  if (!d) return false;
  TVXObj& peaks = d->Peaks();
  for (int i = 0; i < peaks.Count(); ++i) {
    TVXObj* peak = peaks.Child(i);
    if (peak->RecID() != VXPRID) continue;
    const auto [x1, x2] = Columns(*peak);
    for (const bool right : {false, true}) {
      const double x = Get(*peak, right ? TVXPRObj::X2 : TVXPRObj::X1);
      const double base = Get(*peak, right ? TVXPRObj::BaseY2 : TVXPRObj::BaseY1);
      QPoint end;
      // Ends outside the view are skipped.
      if (!ToScreen(x, base, end)) continue;  // ends outside the view are not hit
      // The hook lies 8 pixels beyond the baseline, away from the signal.
      const bool up = Get(*peak, TVXPRObj::Height) >= base;
      const int hookY = end.y() + (up ? 8 : -8);
      const int column = right ? x2 : x1;
      const bool inX = right ? (at.x() <= column && at.x() >= column - 8) : (at.x() >= column && at.x() <= column + 8);
      if (!inX || std::abs(at.y() - hookY) > 2) continue;
      // The end nearer to the pointer moves, within its neighbours.
      FRightEnd = std::abs(at.x() - x2) < std::abs(at.x() - x1);
      FSplitSegment = peak;
      // The moved end stays between its neighbour peaks (the previous one's right end, or the next
      // one's left end minus 1) and cannot pass its own other end.
      FGestureMin = FPlot.Left;
      FGestureLimit = FPlot.Right;
      for (int k = 0; k < peaks.Count(); ++k) {
        TVXObj* other = peaks.Child(k);
        if (other == peak || other->RecID() != VXPRID) continue;
        const auto [o1, o2] = Columns(*other);
        if (o2 <= x1) FGestureMin = std::max(FGestureMin, o2);
        if (o1 >= x2) FGestureLimit = std::min(FGestureLimit, o1 - 1);
      }
      if (FRightEnd) FGestureMin = std::max(FGestureMin, x1);
      else FGestureLimit = std::min(FGestureLimit, x2);
      FGesture = TGesture::MovePeakEnd;
      FPress = at;
      FBox->setCursor(Qt::UpArrowCursor);
      // Held until FinishGesture releases it.
      LockDraw();
      return true;
    }
  }
  return false;
}

// An end is hit within 4 pixels of its screen point in both directions. It can move up to the
// neighbouring section, or across it when the two are grouped and touch (less than 4 pixels
// apart); then both move together.
bool TSpectrumForm::StartBaselineEnd(QPoint at) {
  TAcqData* d = ActiveDocument();
  if (!d) return false;
  TVXObj& list = d->Baseline();
  constexpr int kRadius = 4;
  for (int i = 0; i < list.Count(); ++i) {
    TVXObj* seg = list.Child(i);
    if (seg->RecID() != VXBRID) continue;
    for (const bool right : {false, true}) {
      QPoint end;
      if (!ToScreen(Get(*seg, right ? TVXBRObj::X2 : TVXBRObj::X1), Get(*seg, right ? TVXBRObj::Y2 : TVXBRObj::Y1), end)) continue;
      if (std::abs(at.x() - end.x()) > kRadius || std::abs(at.y() - end.y()) > kRadius) continue;
      const auto [x1, x2] = Columns(*seg);
      TVXObj* previous = i > 0 ? list.Child(i - 1) : nullptr;
      TVXObj* next = i + 1 < list.Count() ? list.Child(i + 1) : nullptr;
      FRightEnd = right;
      FWithNeighbour = false;
      if (!right) {
        FGestureMin = previous ? Columns(*previous).second : FPlot.Left;
        FGestureLimit = x2;
        // A grouped left end moving together with the previous section may go as far as one column
        // past that section's start.
        if (previous && Get(*seg, TVXBRObj::GroupedLeft) && std::abs(Columns(*previous).second - x1) < kRadius) {
          FWithNeighbour = true;
          FGestureMin = Columns(*previous).first + 1;
        }
      } else {
        FGestureMin = std::max(x1, FPlot.Left);
        FGestureLimit = next ? Columns(*next).first : FPlot.Right;
        if (next && Get(*seg, TVXBRObj::GroupedRight) && std::abs(Columns(*next).first - x2) < kRadius) {
          FWithNeighbour = true;
          FGestureLimit = Columns(*next).second;
        }
      }
      FSplitSegment = seg;
      FGesture = TGesture::MoveBaselineEnd;
      // The press column snaps to the end's column. FinishGesture compares the release with it to
      // tell a click from a drag.
      FPress = {end.x(), at.y()};
      FBox->setCursor(Qt::CrossCursor);
      LockDraw();
      return true;
    }
  }
  return false;
}

// A press outside the plot's columns starts nothing. The band may reach up to one column before
// the nearest start to the right of the press: pressing at 150 with starts at 120, 200 and 260
// gives a limit of 199.
void TSpectrumForm::StartBand(TGesture kind, QPoint at, bool peaks) {
  TAcqData* d = ActiveDocument();
  if (!d || at.x() < FPlot.Left || at.x() > FPlot.Right) return;
  // The band reaches to one column before the next peak or section, or to the plot's edge.
  int limit = FPlot.Right;
  const TVXObj& list = peaks ? static_cast<const TVXObj&>(d->Peaks()) : static_cast<const TVXObj&>(d->Baseline());
  for (int i = 0; i < list.Count(); ++i) {
    const auto [x1, x2] = Columns(*list.Child(i));
    if (x1 > at.x()) limit = std::min(limit, x1 - 1);
  }
  FGesture = kind;
  FGestureMin = at.x();
  FGestureLimit = limit;
  FPress = at;
  FLast = at;
  LockDraw();
}

// The gesture state is cleared and the lock released before anything else, so none of the returns
// below leaves drawing locked. The end column is clamped between the plot's left edge and the
// gesture's limit.
void TSpectrumForm::FinishGesture(QPoint at, Qt::KeyboardModifiers keys) {
  TAcqData* d = ActiveDocument();
  const TGesture kind = FGesture;
  FGesture = TGesture::None;
  const int x1 = FPress.x(), x2 = std::clamp(at.x(), FPlot.Left, FGestureLimit);
  TVXObj* segment = FSplitSegment;
  FSplitSegment = nullptr;
  UnlockDraw();
  if (!d) return;
  if (kind == TGesture::MovePeakEnd || kind == TGesture::MoveBaselineEnd) {
    FBox->unsetCursor();
    // Moves also respect the lower limit set when the gesture began.
    const int x = std::clamp(at.x(), std::max(FPlot.Left, FGestureMin), FGestureLimit);
    const double seconds = d->FromScreen(x, FPlot.Bottom, FPlot).X;
    if (kind == TGesture::MovePeakEnd) {
      if (segment) FSpectrum->MovePeakEnd(*segment, seconds, FRightEnd);
    } else if (std::abs(at.x() - FPress.x()) > 2) {
      if (segment) FSpectrum->MoveBaselineEnd(*segment, seconds, FRightEnd, FWithNeighbour);
    } else if (segment) {
      // A click: selects the section.
      const int mode = SelectMode(keys);
      d->Baseline().Select(d->Baseline().IndexOf(segment), mode);
    }
    RefreshReport();
    RequestRepaint();
    return;
  }
  if (kind == TGesture::DefinePeak) {
    // The peak list's updates are held while the peak is defined. They are released on every path,
    // including an exception, which is then passed on.
    d->Peaks().UpdateLock();
    try {
      if (x1 == x2) {
        if (TVXObj* peak = PeakCovering(x2)) {
          const int mode = SelectMode(keys);
          d->Peaks().Select(d->Peaks().IndexOf(peak), mode);
        }
      } else if (x2 - x1 >= 2) {
        FSpectrum->DefinePeak(PointAtColumn(x1), PointAtColumn(x2));
      }
    } catch (...) {
      d->Peaks().UpdateUnlock();
      throw;
    }
    d->Peaks().UpdateUnlock();
    RefreshReport();
    RequestRepaint();
    // Outside the sticky mode, the peaks mode ends after one gesture.
    if (!FSticky && FMode == smPeaks) SetMode(smNormal);
    return;
  }
  // More than 2 pixels from the press counts as a drag.
  const bool moved = std::abs(at.x() - x1) > 2;
  if (kind == TGesture::SplitBaseline) {
    if (segment) {
      // The split point is clamped strictly inside the section, so neither part is empty.
      const TChromPoint p = d->FromScreen(std::clamp(at.x(), Columns(*segment).first + 1, Columns(*segment).second - 1), FPlot.Bottom, FPlot);
      FSpectrum->SplitBaseline(*segment, p.X);
    }
  } else if (moved && x2 - x1 >= 2) {
    FSpectrum->DefineBaseline(PointAtColumn(x1), PointAtColumn(x2));
  }
  RefreshReport();
  RequestRepaint();
  if (!FSticky && FMode == smBaseline) SetMode(smNormal);
}

// FLast follows every press, so the popup's Baseline Insert Point uses the last press position.
void TSpectrumForm::MouseDown(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers keys) {
  FLast = at;
  if (!ActiveDocument()) return;
  if (button == Qt::RightButton) {
    // A right click offers the peak under the pointer in the top band, if there is one, to the
    // popup.
    QMenu* menu = PreparePopup(PeakInTopBand(at));
    menu->popup(FBox->mapToGlobal(at));
    return;
  }
  if (button != Qt::LeftButton) return;
  FPress = at;
  switch (FMode) {
    case smZoom:
      FZooming = true;
      LockDraw();
      return;
    case smBaseline:
      // A press inside a section splits it where the button is released; anywhere else it starts a
      // new section.
      if (TVXObj* seg = SegmentCovering(at.x())) {
        // Inside a section: split it where the button is released.
        FSplitSegment = seg;
        const auto [x1, x2] = Columns(*seg);
        FGesture = TGesture::SplitBaseline;
        FGestureMin = x1 + 1;
        FGestureLimit = x2 - 1;
        FPress = {std::clamp(at.x(), x1 + 1, x2 - 1), at.y()};
        LockDraw();
      } else {
        StartBand(TGesture::DefineBaseline, at, false);
      }
      return;
    case smPeaks:
      // In the peaks mode, a press on an existing peak starts nothing.
      if (!PeakCovering(at.x())) StartBand(TGesture::DefinePeak, at, true);
      return;
    case smNormal:
    case smOverlay: {
      // The zones are checked in this order: peak end hooks, baseline ends, then panning from
      // below or left of the plot, then peak selection in the top band.
      const bool belowPlot = at.y() > FPlot.Bottom && at.x() >= FPlot.Left && at.x() <= FPlot.Right;
      const bool leftOfPlot = at.x() < FPlot.Left && at.y() >= FPlot.Top && at.y() <= FPlot.Bottom;
      if (StartPeakEnd(at) || StartBaselineEnd(at)) return;
      if (belowPlot) {
        // FPanX and FPanY at 0 or above mark a pan in progress, and -1 marks none.
        FPanX = at.x();
        FBox->setCursor(Qt::SizeHorCursor);
        return;
      }
      if (leftOfPlot) {
        FPanY = at.y();
        FBox->setCursor(Qt::SizeVerCursor);
        return;
      }
      if (TVXObj* peak = PeakInTopBand(at)) {
        TVXObj& list = *peak->Owner();
        const int index = list.IndexOf(peak);
        // An unselected peak, or a click with Shift or Ctrl, changes the selection. A plain click
        // on an already selected peak opens its editor.
        if (!peak->HasFlags(rfSelected) || (keys & (Qt::ShiftModifier | Qt::ControlModifier))) {
          const int mode = SelectMode(keys);
          list.Select(index, mode);
          RequestRepaint();
        } else {
          Edit(*peak);
        }
      }
      return;
    }
    default: return;
  }
}

void TSpectrumForm::MouseMove(QPoint at) {
  FLast = at;
  if (FGesture != TGesture::None) {
    // During a gesture the drawn column stays between the gesture's limits.
    FLast.setX(std::clamp(at.x(), std::max(FPlot.Left, FGestureMin), FGestureLimit));
    FBox->update();
  }
  if (FZooming) FBox->update();
  if (FMode == smPosition) FBox->update();
  if (FPositionBox->isVisible()) {
    TAcqData* d = ActiveDocument();
    if (d && at.x() >= FPlot.Left && at.x() <= FPlot.Right && at.y() >= FPlot.Top && at.y() <= FPlot.Bottom) {
      const TChromPoint p = d->FromScreen(at.x(), at.y(), FPlot);
      // Time in minutes and value, separated by ";": 90 s and 0.5 give "1.50;0.5000".
      FPositionBox->setText(Q(Fixed(p.X / 60.0, 0, 2) + ";" + Fixed(p.Y, 0, 4)));
    }
  }
}

// Only the left button ends anything. An active gesture takes precedence, then a pan, then a zoom.
void TSpectrumForm::MouseUp(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers keys) {
  if (button != Qt::LeftButton) return;
  FLast = at;
  if (FGesture != TGesture::None) {
    FinishGesture(at, keys);
    return;
  }
  if (FPanX >= 0) {
    // The view moves opposite to the drag. With the plot spanning 50 to 550, dragging from 300 to
    // 330 gives dx = -30 and the view 20 to 520, showing earlier times.
    const int dx = FPanX - at.x();
    FPanX = -1;
    FBox->unsetCursor();
    SetSubView({FPlot.Left + dx, FPlot.Top}, {FPlot.Right + dx, FPlot.Bottom});
    return;
  }
  if (FPanY >= 0) {
    // The same for vertical panning along the left side.
    const int dy = FPanY - at.y();
    FPanY = -1;
    FBox->unsetCursor();
    SetSubView({FPlot.Left, FPlot.Top + dy}, {FPlot.Right, FPlot.Bottom + dy});
    return;
  }
  if (FMode == smZoom && FZooming) {
    FZooming = false;
    UnlockDraw();
    // The corners are the press and release points. Outside the sticky mode, zooming ends after
    // one rectangle.
    SetSubView(FPress, at);
    if (!FSticky) SetMode(smNormal);
    FBox->update();
  }
}

// ------------------------------------------------------------------------------ popup menu

void TSpectrumForm::BuildPopup() {
  // Items are found later by their translated caption (PopupAction) or by object name. The strings
  // in PreparePopup must therefore equal the captions here exactly, & marks included.
  FPopup = new QMenu(this);
  FPopup->setObjectName(QStringLiteral("PopupMenu"));
  // Each action runs its own function on trigger, with the form as the connection context.
  auto add = [this](QMenu* m, const QString& caption, std::function<void()> run) {
    QAction* a = m->addAction(caption);
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return a;
  };
  // Evaluated when an item is chosen, so each item acts on the document active at that moment.
  auto doc = [this] { return ActiveDocument(); };
  add(FPopup, tr("Baseline Insert Point"), [this] {
    // At the last mouse position: a pending split is cancelled, else one starts (the next mouse
    // up splits).
    if (FGesture == TGesture::SplitBaseline) {
      FGesture = TGesture::None;
      FSplitSegment = nullptr;
      UnlockDraw();
      return;
    }
    if (TVXObj* seg = SegmentCovering(FLast.x())) {
      const auto [x1, x2] = Columns(*seg);
      FSplitSegment = seg;
      FGesture = TGesture::SplitBaseline;
      FGestureMin = x1 + 1;
      FGestureLimit = x2 - 1;
      FPress = {std::clamp(FLast.x(), x1 + 1, x2 - 1), FLast.y()};
      LockDraw();
    }
  });
  // These two get object names because PreparePopup renames them to show the acquisition's state.
  add(FPopup, tr("S&uspend"), [this] {
    if (FAcq) FAcq->SuspendResume();
    UpdateCaption();
  })->setObjectName(QStringLiteral("SuspendItem"));
  add(FPopup, tr("&Run"), [this] {
    if (FAcq) FAcq->RunStop();
    UpdateCaption();
  })->setObjectName(QStringLiteral("RunStopItem"));
  add(FPopup, tr("&Assign method peak"), [this] {
    // FPopupPeak is set by PreparePopup and cleared by RecordNotify once the peak is gone.
    if (FPopupPeak) AssignMethodPeakDialog(*FPopupPeak);
  });
  add(FPopup, tr("Calc. Theoretical Plates"), [this] {
    if (!FPopupPeak) return;
    const double n = FSpectrum->TheoreticalPlates(*FPopupPeak);
    const double t = Get(*FPopupPeak, TVXPRObj::X);
    // N = 5.54 (t / w½)², so the half-height width follows from N; in minutes.
    const double halfWidth = n > 0 ? t / std::sqrt(n / 5.54) / 60 : 0;
    const double halfHeight = Get(*FPopupPeak, TVXPRObj::Height) / 2.0;
    char buf[160];
    std::snprintf(buf, sizeof buf, "N = %.5g; t = %.3g; w(1/2) = %.3g; h(1/2) = %.3g", n, t, halfWidth, halfHeight);
    Ask(TPromptKind::Information, std::string(Tr("Theoretical plates: ")) + buf);
  });
  add(FPopup, tr("&Log on/off"), [this] { ToggleLog(); });
  FPopup->addSeparator();
  add(FPopup, tr("&Setup"), [doc] {
    if (TAcqData* d = doc()) Edit(d->Sample());
  });
  add(FPopup, tr("&Program"), [doc] {
    // The analyser program of the sample, else the sequence program of the instrument.
    TAcqData* d = doc();
    if (!d) return;
    // Without an analyser program in the sample, the instrument's sequence program is shown
    // instead.
    TVXObj* prg = d->Sample().FindChild(AAPGID);
    if (!prg) prg = d->Instrument().FindChild(USPID);
    if (prg)
      Browse(*prg);
    else
      Ask(TPromptKind::Information, Tr("The analysis has no program."));
  });
  QMenu* method = FPopup->addMenu(tr("M&ethod"));
  add(method, tr("&Edit"), [doc] {
    if (TAcqData* d = doc()) Edit(d->Method());
  });
  add(method, tr("&Peaks browse"), [doc] {
    if (TAcqData* d = doc()) Browse(d->MethodPeaks());
  });
  add(method, tr("&Baseline browse"), [doc] {
    if (TAcqData* d = doc()) Browse(d->MethodBaseline());
  });
  // Commands 0 to 2: save the method, load the method, select the calibration file.
  add(method, tr("&Save To"), [this] { MethodFileCommand(0); });
  add(method, tr("&Load From"), [this] { MethodFileCommand(1); });
  add(method, tr("Select Calibration File"), [this] { MethodFileCommand(2); });
  QMenu* baseline = FPopup->addMenu(tr("&Baseline"));
  add(baseline, tr("&Browse"), [doc] {
    if (TAcqData* d = doc()) Browse(d->Baseline());
  });
  add(baseline, tr("&Create"), [this] { SetMode(FMode == smBaseline ? smNormal : smBaseline); });
  add(baseline, tr("Copy Selected to &Method"), [this] { FSpectrum->CopySelectedBaselineToMethod(); });
  add(baseline, tr("Delete &All"), [this] { DeleteRecords(false, false); });
  add(baseline, tr("Delete &Selected"), [this] { DeleteRecords(false, true); });
  add(baseline, tr("M&erge Selected"), [this] {
    FSpectrum->MergeSelected();
    RefreshReport();
    RequestRepaint();
  });
  add(baseline, tr("Group Selected"), [this] {
    FSpectrum->GroupSelected();
    RefreshReport();
    RequestRepaint();
  });
  add(baseline, tr("Ungroup Selected"), [this] {
    FSpectrum->UngroupSelected();
    RefreshReport();
    RequestRepaint();
  });
  QMenu* peaks = FPopup->addMenu(tr("&Peaks"));
  add(peaks, tr("A&utodetect"), [this] {
    // Drawing is locked during detection and released even when detection throws; the exception is
    // then passed on. AfterRecalc makes peaks and baseline visible and refreshes the report.
    LockDraw();
    try {
      FSpectrum->AutodetectPeaks();
    } catch (...) {
      UnlockDraw();
      throw;
    }
    UnlockDraw();
    AfterRecalc();
  });
  add(peaks, tr("Browse"), [doc] {
    if (TAcqData* d = doc()) Browse(d->Peaks());
  });
  add(peaks, tr("&Create"), [this] { SetMode(FMode == smPeaks ? smNormal : smPeaks); });
  add(peaks, tr("Copy selected to &method"), [this] { FSpectrum->CopySelectedPeaksToMethod(); });
  add(peaks, tr("Delete &selected"), [this] { DeleteRecords(true, true); });
  add(peaks, tr("Delete &all"), [this] { DeleteRecords(true, false); });
  add(peaks, tr("Delete &last"), [this, doc] {
    TAcqData* d = doc();
    // Deletes the last child of the peak list, whatever kind of record it is.
    if (!d || d->Peaks().Count() == 0) return;
    d->Peaks().DeleteChild(d->Peaks().Count() - 1);
    RefreshReport();
    RequestRepaint();
  });
  add(peaks, tr("Calculate &responses"), [this] {
    FSpectrum->CalcResponses();
    RefreshReport();
  });
  add(peaks, tr("Calculate amou&nts"), [this] {
    FSpectrum->CalcSampleAmounts();
    RefreshReport();
  });
  QMenu* math = FPopup->addMenu(tr("&Math"));
  add(math, tr("&Multiply X"), [this] { MathCommand(1, tr("Enter number to multiply X values with")); });
  add(math, tr("Multiply Y"), [this] { MathCommand(2, tr("Enter number to multiply Y values with")); });
  add(math, tr("Add  X"), [this] { MathCommand(3, tr("Enter number to add to X values")); });
  add(math, tr("Add Y"), [this] { MathCommand(4, tr("Enter number to add to Y values")); });
  add(math, tr("&Dilute"), [this] { MathCommand(5, tr("Only every Nth Data point will be used, enter N")); });
  // Kind 0 switches the data math off. The curve changes, so the caches are dropped.
  add(math, tr("Cancel"), [this, doc] {
    if (TAcqData* d = doc()) d->SetMath(0, 0);
    RequestRepaint(true);
  });
  add(math, tr("Make permanent"), [doc] {
    if (TAcqData* d = doc()) d->MakeMathPermanent();
  });
  add(FPopup, tr("&Truncate"), [this, doc] {
    TAcqData* d = doc();
    if (!d) return;
    bool ok = false;
    const QString text = QInputDialog::getText(this, tr("Truncate analysis"), tr("Discard FActiveAcqData after time [min]:"),
                                               QLineEdit::Normal, QString(), &ok);
    double minutes = 0;
    // A cancelled dialog or text that is not a number does nothing. Minutes become seconds for
    // Truncate.
    if (!ok || !TryStrToFloat(text.toStdString(), minutes)) return;
    d->Truncate(minutes * 60);
    RequestRepaint(true);
  });
  add(FPopup, tr("&View"), [this, doc] {
    TAcqData* d = doc();
    if (!d) return;
    TVXObj* vo = nullptr;
    {
      TViewChange viewOnly(d);  // the editor opens on what the window shows
      vo = &ViewOptions(*d);
    }
    Edit(*vo);
  });
  FPopup->addSeparator();
  add(FPopup, tr("Copy to clipboard"), [this] { CopyToClipboard(); });
  add(FPopup, tr("Save to bitmap"), [this] { SaveToBitmap(); });
  QMenu* print = FPopup->addMenu(tr("Print"));
  add(print, tr("Report"), [this] { PrintReport(); })->setToolTip(tr("Print chromatogram and peak list"));
  add(print, tr("Window"), [this] { PrintWindow(); })->setToolTip(tr("Print only the chromatogram window"));
  add(FPopup, tr("S&cale"), [doc] {
    TAcqData* d = doc();
    if (!d) return;
    // The scale record is created if missing and edited modally.
    TVXObj* vl = d->View().FindOrAddChild(VXVLID);
    vl->SetFlag(rfModalEdit, true);
    Edit(*vl);
  });
}

// findChildren searches recursively, so actions in submenus are found as well. The first action
// whose text equals the caption wins.
QAction* TSpectrumForm::PopupAction(const QString& caption) const {
  for (QAction* a : FPopup->findChildren<QAction*>())
    if (a->text() == caption) return a;
  return nullptr;
}

// The state of the window and its acquisition is collected, and PopupVisibility decides which
// items show and what the run and suspend items say.
QMenu* TSpectrumForm::PreparePopup(TVXObj* peak) {
  FPopupPeak = peak;
  TAcqData* d = ActiveDocument();
  TPopupContext c;
  c.HasDocument = d != nullptr;
  c.OwnAcquisition = FAcq != nullptr;
  if (FAcq) {
    static constexpr TAcqRunState kStates[] = {TAcqRunState::Stopped, TAcqRunState::WaitingForMark,
                                                TAcqRunState::Running, TAcqRunState::Suspended};
    // The acquisition's state is mapped by its integer value, so this table must follow the order
    // of TAcqState's values.
    c.AcqState = kStates[int(FAcq->State())];
  }
  c.PeakUnderPointer = peak != nullptr;
  c.Mode = FMode;
  c.CalibrationStandard = d && Get(d->Sample(), TVXAObj::CalibrationStandard);
  c.DebugToolsAllowed = Options().DebugToolsAllowed;
  c.UserMode = Options().UserMode;
  const TPopupState s = PopupVisibility(c);
  auto show = [this](const char* caption, bool on) {
    if (QAction* a = PopupAction(tr(caption))) a->setVisible(on);
  };
  // These two are found by object name, since their captions change.
  if (QAction* a = FPopup->findChild<QAction*>(QStringLiteral("RunStopItem"))) {
    a->setVisible(s.RunStopVisible);
    a->setText(tr(s.RunStopCaption.c_str()));
  }
  if (QAction* a = FPopup->findChild<QAction*>(QStringLiteral("SuspendItem"))) {
    a->setVisible(s.SuspendVisible);
    a->setText(tr(s.SuspendCaption.c_str()));
  }
  show("&Assign method peak", s.AssignPeakVisible);
  show("Calc. Theoretical Plates", s.TheoreticalPlatesVisible);
  show("Baseline Insert Point", s.BaselineInsertPointVisible);
  show("Calculate &responses", s.CalcResponsesVisible);
  show("Calculate amou&nts", s.CalcAmountsVisible);
  show("&Log on/off", s.LogVisible);
  return FPopup;
}

// Nothing changes when the file dialog is cancelled. Any command that runs refreshes the boxes,
// the report and the picture.
void TSpectrumForm::MethodFileCommand(int which) {
  TAcqData* d = ActiveDocument();
  IDocumentWindows* w = Services().Windows;
  if (!d || !w) return;
  TVXMObj& m = d->Method();
  const TOptions& o = Options();
  std::string name;
  TFileDialogParams p;
  switch (which) {
    case 0:
      p = {.Title = "Save method", .Filter = "Method (*.vxm)|*.VXM", .InitialDir = o.MethodDir, .DefaultExt = ".VXM"};
      name = Get(m, TVXMObj::MethodFileName);
      if (!w->SaveFileDialog(p, name)) return;
      d->SaveMethod(name);
      break;
    case 1:
      p = {.Title = "Load method",
           .Filter = "Method (*.vxm)|*.VXM|Data file (*.vxf)|*.VXF|Template (*.vxt)|*.VXT",
           .InitialDir = o.MethodDir,
           .DefaultExt = ".VXM"};
      name = Get(m, TVXMObj::MethodTemplate);
      if (!w->OpenFileDialog(p, name)) return;
      d->LoadMethod(name);
      break;
    default: {
      p = {.Title = "Select calibration file",
           .Filter = "Data file (*.VXF)|*.VXF|Calibration file (*.VXC)|*.VXC",
           .InitialDir = o.DataDir,
           .DefaultExt = ".VXF"};
      name = Get(m, TVXMObj::CalibrationFileName);
      // The calibration file defaults to the document's own file. A name that does not exist is
      // cleared, so the dialog does not start on a missing file.
      if (name.empty()) name = d->FileName();
      std::error_code ec;
      if (!std::filesystem::exists(name, ec)) name.clear();
      if (!w->OpenFileDialog(p, name)) return;
      d->SetCalibrationFile(name);
      break;
    }
  }
  UpdateBoxes();
  RefreshReport();
  RequestRepaint();
}

// candidates runs parallel to the list rows, so a row number picks its method peak. onShow is
// queued, so it runs once exec's event loop has started.
bool TSpectrumForm::AssignMethodPeakDialog(TVXObj& peak, std::function<void(QDialog&)> onShow) {
  TAcqData* d = ActiveDocument();
  if (!d) return false;
  QDialog dialog(this);
  dialog.setWindowTitle(tr("Assign peak from method"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  list->setObjectName(QStringLiteral("MethodPeakList"));
  std::vector<TVXObj*> candidates;
  TVXObj& methodPeaks = d->MethodPeaks();
  for (int i = 0; i < methodPeaks.Count(); ++i) {
    TVXObj* mp = methodPeaks.Child(i);
    if (mp->RecID() != VXPRID) continue;
    candidates.push_back(mp);
    list->addItem(Q(Get(*mp, TVXPRObj::PeakName)) + QStringLiteral("  (") +
                  QString::number(Get(*mp, TVXPRObj::X) / 60.0, 'f', 2) + QStringLiteral(" min)"));
  }
  layout->addWidget(list);
  auto* update = new QCheckBox(tr("&Update method"), &dialog);
  update->setObjectName(QStringLiteral("UpdateMethodBox"));
  layout->addWidget(update);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (onShow) QMetaObject::invokeMethod(&dialog, [&dialog, onShow] { onShow(dialog); }, Qt::QueuedConnection);
  if (dialog.exec() != QDialog::Accepted) return false;
  const int row = list->currentRow();
  // No selection, or a cancelled dialog, leaves the peak unassigned and returns false.
  if (row < 0 || row >= int(candidates.size())) return false;
  FSpectrum->AssignMethodPeak(peak, *candidates[size_t(row)], update->isChecked());
  RefreshReport();
  RequestRepaint();
  return true;
}

void TSpectrumForm::DeleteRecords(bool peaks, bool selectedOnly) {
  TAcqData* d = ActiveDocument();
  if (!d) return;
  const char* q = peaks ? (selectedOnly ? "Really delete selected peaks?" : "Really delete all peaks?")
                        : (selectedOnly ? "Really delete selected  baseline sections?" : "Really delete all baseline sections?");
  if (Ask(TPromptKind::Confirmation, Tr(q), TPromptButtons::YesNo) != prYes) return;
  // A flag mask of 0 deletes every record of the kind, and rfSelected deletes only the selected
  // ones.
  if (peaks) d->Peaks().DeleteChildren(VXPRID, selectedOnly ? int(rfSelected) : 0);
  else d->Baseline().DeleteChildren(VXBRID, selectedOnly ? int(rfSelected) : 0);
  RefreshReport();
  RequestRepaint();
}

// Kinds 1 to 5 are the items of the Math menu. Cancel or text that is not a number changes
// nothing.
void TSpectrumForm::MathCommand(int kind, const QString& prompt) {
  TAcqData* d = ActiveDocument();
  if (!d) return;
  bool ok = false;
  const QString text = QInputDialog::getText(this, tr("Data math operation"), prompt, QLineEdit::Normal, QString(), &ok);
  double v = 0;
  if (!ok || !TryStrToFloat(text.toStdString(), v)) return;
  d->SetMath(kind, v);
  RequestRepaint(true);
}

// ------------------------------------------------------------------------------ pictures and printing

void TSpectrumForm::CopyToClipboard() {
  // The clipboard's formats are logged before and after the copy.
  auto listFormats = [] {
    LogLine("Clipboard formats:");
    if (const QMimeData* m = QGuiApplication::clipboard()->mimeData())
      for (const QString& f : m->formats()) LogLine(f.toStdString());
    LogLine("Clipboard formats end.");
  };
  listFormats();
  // Rendered at the box's size through RenderPicture, so the screen layer is not used.
  QGuiApplication::clipboard()->setImage(RenderPicture(FBox->size(), false, false));
  listFormats();
}

bool TSpectrumForm::SaveToBitmap() {
  IDocumentWindows* w = Services().Windows;
  if (!w) return false;
  std::string name;
  TFileDialogParams p{.Title = "Save window to bitmap file", .Filter = "Bitmap (*.bmp)|*.bmp", .InitialDir = {},
                      .DefaultExt = ".bmp"};
  if (!w->SaveFileDialog(p, name)) return false;
  // Saved as every file is (a temporary of its own, then put in place); a picture that cannot be
  // written is said so, naming the file, and the old one stays.
  try {
    // Encoded in memory first, so an encoding failure is reported before the file is touched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!RenderPicture(FBox->size(), false, false).save(&buffer, "BMP"))
      throw std::runtime_error("Cannot write file " + name + ": the picture could not be encoded");
    SaveStreamSafely(name, [&](TVXStream& out) { out.Write(bytes.constData(), size_t(bytes.size())); });
  } catch (const std::exception& e) {
    Ask(TPromptKind::Error, e.what());
    return false;
  }
  return true;
}

// The report is refreshed first, so the peak values are current. A layout that cannot be loaded is
// reported, and no preview opens. The preview deletes itself when closed.
void TSpectrumForm::PrintReport() {
  TAcqData* d = ActiveDocument();
  if (!d) return;
  RefreshReport();
  const std::string layout = ProgramDataFile(kReportLayoutFile);
  try {
    report::TReport r = report::TReport::Load(layout);
    FillChromatogramReport(r, *d);
    const std::vector<TAcqData*> docs = DocList();
    SetReportPicture(r, docs, FView);
    auto* preview = new report::TReportPreview(std::move(r));
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowTitle(tr("Preview"));
    preview->resize(760, 900);
    preview->show();
  } catch (const report::EReport& e) {
    Ask(TPromptKind::Error, std::string("could not load report ") + kReportLayoutFile + ": " + e.what());
  }
}

void TSpectrumForm::PrintWindow() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(QPageLayout::Landscape);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  QPainter p(&printer);
  // The frame is computed from the printer's page and font metrics, in printer pixels.
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const QFontMetrics fm(p.font(), &printer);
  const TPixelRect frame = PrintRect(fm.horizontalAdvance(QLatin1Char('M')), fm.height(), page.width(), page.height());
  TScrBufs caches;
  TChromPainter painter(caches);
  TChromPaintOptions o = PaintOptionsFrom(*ActiveDocument());
  o.Printing = true;
  const std::vector<TAcqData*> docs = DocList();
  painter.Paint(p, docs, FView, frame, o);
}

// ------------------------------------------------------------------------------ notifications

bool TSpectrumForm::IsShown(const TVXObj& rec) const {
  // Walks up the owners to the topmost record and compares it with each document's file object.
  const TVXObj* top = &rec;
  while (top->Owner()) top = top->Owner();
  for (const auto& d : FDocs)
    if (&d->FileObj() == top) return true;
  return false;
}

// After any change, a held peak or section that is no longer in the active document's lists is
// forgotten, so the popup and gestures never act on a deleted record.
void TSpectrumForm::RecordNotify(int code, TVXObj& rec) {
  if (FDestroying) return;
  const TRecID tag = rec.RecID();
  // A peak or section the popup menu or a gesture holds may have gone with this change.
  if (TAcqData* d = ActiveDocument()) {
    if (FPopupPeak && d->Peaks().IndexOf(FPopupPeak) < 0) FPopupPeak = nullptr;
    if (FSplitSegment && d->Peaks().IndexOf(FSplitSegment) < 0 && d->Baseline().IndexOf(FSplitSegment) < 0)
      FSplitSegment = nullptr;
  }
  if (code == vxnDestroyed) {
    // The sample of an overlay going away takes the overlay along.
    for (size_t i = 1; i < FDocs.size(); ++i)
      if (&FDocs[i]->Sample() == &rec) {
        QMetaObject::invokeMethod(this, [this, doc = FDocs[i].get()] {
          for (size_t k = 1; k < FDocs.size(); ++k)
            if (FDocs[k].get() == doc) RemoveDocument(int(k));
        }, Qt::QueuedConnection);
        return;
      }
  }
  // Peak changes update the report and the picture; baseline changes only the picture.
  if (tag == VXPID || tag == VXPRID) {
    RefreshReport();
    RequestRepaint();
  } else if (tag == VXBID || tag == VXBRID) {
    RequestRepaint();
  }
}

// Both layers are switched on under one lock, giving a single repaint. The report opens on its own
// only when the view options ask for it with AutoShowReport.
void TSpectrumForm::AfterRecalc() {
  LockDraw();
  SetViewOption(3, true);
  SetViewOption(2, true);
  RequestRepaint();
  UnlockDraw();
  TAcqData* d = ActiveDocument();
  if (const TVXObj* vo = d ? d->View().FindChild(VXVOID) : nullptr; vo && Get(*vo, TVXVOObj::AutoShowReport))
    SetViewOption(4, true);
  RefreshReport();
}

// sender carries either an integer parameter or a pointer, depending on the code.
int TSpectrumForm::Notify(int code, const void* sender) {
  const intptr_t param = reinterpret_cast<intptr_t>(sender);
  switch (code) {
    case kOpenPopupMenu:
      // The menu opens at the middle of the form, a quarter of the way down.
      PreparePopup(nullptr)->popup(mapToGlobal(QPoint(width() / 2, height() / 4)));
      return 1;
    case kSetMouseMode: SetMode(int(param), false); return 1;
    case kSetStickyMode: SetMode(int(param), true); return 1;
    case kRecalculated: AfterRecalc(); return 1;
    case kClipboardCommands: return 0;
    case kAcquisitionRunning: {
      // Is this window's acquisition busy on that serial port?
      const auto* port = static_cast<const std::string*>(sender);
      const bool serial = FAcq && FAcq->Mode() != TDeviceMode::dmVexnet && FAcq->Mode() != TDeviceMode::dmUnspecified;
      return serial && FAcq->State() != TAcqState::Stopped && port && FAcq->PortName() == *port ? 1 : 0;
    }
    default: break;
  }
  // Codes kSetViewOption + 0 to + 6 set the matching view option; + 7 is accepted without effect.
  // All of them return 1.
  if (code >= kSetViewOption && code <= kSetViewOption + 7) {
    if (code < kSetViewOption + 7) SetViewOption(code - kSetViewOption, param != 0);
    return 1;
  }
  // Editor events count only for records of documents this window shows.
  if (code != vxnBeforeEdit && code != vxnAccepted && code != vxnEditedInBrowser) return 0;
  auto* rec = dynamic_cast<const TVXObj*>(static_cast<const TVXSender*>(sender));
  if (!rec || !IsShown(*rec)) return 0;
  const TRecID tag = rec->RecID();
  if (code == vxnBeforeEdit) {
    // Before its scale record is edited, the current view is stored in the options.
    if (tag == VXVLID) SaveLastView();
    return 0;
  }
  if (tag == VXAID) {
    RequestRepaint(true);
  } else if (tag == VXBID || tag == VXBRID || tag == VXPID || tag == VXPRID) {
    RefreshReport();
    RequestRepaint();
  } else if (tag == VXVLID) {
    // After a scale edit, the view is reloaded from the document and applied to all documents.
    TakeViewFromDocument(true);
    ApplyView(FView);
  } else if (tag == VXVOID) {
    ApplyViewOptions();
  }
  return 0;
}

// ------------------------------------------------------------------------------ window

void TSpectrumForm::UpdateCaption() {
  TAcqData* d = ActiveDocument();
  QString title = d ? Q(d->FileName()) : tr("Chromatogram");
  // With an acquisition, its state text comes before the name.
  if (FAcq) title = tr(TAcqInfo::StateText(FAcq->State())) + QLatin1Char(' ') + title;
  setWindowTitle(title);
}

// ------------------------------------------------------------------------------ acquisition

void TSpectrumForm::AcqNotify(TAcqNotify code, TAcqInfo& acq) {
  // Reports from any other acquisition, or during destruction, are ignored.
  if (&acq != FAcq.get() || FDestroying) return;
  switch (code) {
    case TAcqNotify::Stopped:
      FRunPanel->hide();
      AfterRecalc();
      UpdateCaption();
      break;
    case TAcqNotify::Started:
      // Armed: the run panel waits for the start mark, with focus on Run so Enter starts at once.
      if (acq.State() == TAcqState::Armed) {
        PlaceRunPanel();
        FRunPanel->show();
        FRunPanel->raise();
        FRunPanel->RunButton()->setFocus();
      } else {
        FRunPanel->hide();
        RefreshReport();
        RequestRepaint(true);
      }
      UpdateCaption();
      break;
    case TAcqNotify::NewData:
      DrawNewPoints(acq);
      break;
    case TAcqNotify::Resumed:
    case TAcqNotify::Suspended:
      UpdateCaption();
      break;
    case TAcqNotify::DataDiscarded:
      RefreshReport();
      RequestRepaint(true);
      break;
    case TAcqNotify::Destroyed:
      break;  // the window owns its acquisition: it is never told
  }
}

// The new points extend the curve: into the screen caches and onto the picture, without a full
// repaint.
void TSpectrumForm::DrawNewPoints(const TAcqInfo& acq) {
  // The new points are added to the screen caches. The layer is painted over directly only when it
  // is current and the right size; otherwise a full repaint is asked for.
  TAcqData& d = acq.Document();
  std::vector<TNewPoint> points;
  points.reserve(acq.NewPoints().size());
  for (const TAcqNewPoint& p : acq.NewPoints()) points.push_back({p.Line, p.X, p.Y});
  AddAcquiredPoints(FCaches, d, points, FPlot);
  if (FDrawLock > 0 || !FLayerValid || FLayer.isNull() || FLayer.size() != FBox->size()) {
    RequestRepaint();
    return;
  }
  const std::vector<TAcqData*> docs = DocList();
  QPainter p(&FLayer);
  FPainter.PaintCachedData(p, docs, FPlot, PaintOptionsFrom(d));
  // The painter has to end before the box repaints from the layer.
  p.end();
  FBox->update();
}

void TSpectrumForm::ToggleLog() {
  const bool on = FLogMemo->isHidden();
  FLogMemo->setVisible(on);
  if (!FAcq) return;
  // The acquisition's diagnostics go to the log only while the log is shown.
  if (on)
    FAcq->SetDiagnostics([this](std::string_view line) { FLogMemo->appendPlainText(QString::fromUtf8(line.data(), int(line.size()))); });
  else
    FAcq->SetDiagnostics(nullptr);
}

void TSpectrumForm::PlaceRunPanel() {
  // Sized again to its contents and placed at the box's bottom right, at 0 when the box is
  // smaller.
  FRunPanel->adjustSize();
  FRunPanel->move(std::max(0, FBox->width() - FRunPanel->width()), std::max(0, FBox->height() - FRunPanel->height()));
}

// Errors are logged, so one failing tick does not stop later ones.
void TSpectrumForm::Tick() {
  if (!FAcq) return;
  try {
    FAcq->Tick();
  } catch (const std::exception& e) {
    LogLine(std::string("ERR: SpecForm.Tick: ") + e.what());
  }
}

void TSpectrumForm::UpdateBoxes() {
  TAcqData* d = ActiveDocument();
  // Only the file parts of the method template and the calibration file are shown.
  FMethodBox->setText(tr("M: ") + (d ? Q(FilePart(Get(d->Method(), TVXMObj::MethodTemplate))) : QString()));
  FCalibrationBox->setText(tr("C: ") + (d ? Q(FilePart(Get(d->Method(), TVXMObj::CalibrationFileName))) : QString()));
}

// FTicking stops a nested tick. A window with an acquisition only ticks it. Otherwise a pending
// autodetect on the active document runs once; its flag is cleared before running, so a failure is
// not retried every second.
void TSpectrumForm::OnTick(TTimerProc&) {
  if (FDestroying || FTicking) return;
  TFlagGuard guard(FTicking);
  if (FAcq) {
    Tick();
    return;
  }
  TAcqData* d = ActiveDocument();
  if (!d || !Get(d->Sample(), TVXAObj::AutodetectLater)) return;
  Set(d->Sample(), TVXAObj::AutodetectLater, false);
  try {
    LockDraw();
    FSpectrum->AutodetectPeaks();
    UnlockDraw();
    AfterRecalc();
  } catch (...) {
    // Releases the lock only if the failure left it held.
    if (FDrawLock > 0) UnlockDraw();
  }
}

void TSpectrumForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  ComputePlotRect();
  // The run panel keeps to the bottom right.
  if (FRunPanel) PlaceRunPanel();
}

void TSpectrumForm::closeEvent(QCloseEvent* e) {
  // The window's own document, the first one, decides whether the window may close; overlays are
  // not asked. With an acquisition, the acquisition is asked instead.
  TAcqData* d = FDocs.empty() ? nullptr : FDocs.front().get();
  bool canClose = true;
  try {
    if (FAcq)
      canClose = FAcq->ConfirmClose();
    else if (d)
      canClose = d->CanClose();
  } catch (const std::exception& error) {
    // A save that failed keeps the window and its changes.
    Ask(TPromptKind::Error, FileErrorText(d ? d->FileName() : std::string(), error.what()));
    // A failed save keeps the window open with its changes.
    canClose = false;
  }
  if (!canClose) {
    e->ignore();
    return;
  }
  QWidget::closeEvent(e);
}

// ------------------------------------------------------------------------------ saving

std::string TSpectrumForm::DocumentFileName() const { return FDocs.empty() ? std::string() : FDocs.front()->FileName(); }

bool TSpectrumForm::DocumentNeedsName() const {
  if (FDocs.empty()) return false;
  const TAcqData& d = *FDocs.front();
  // An imported file, an unnamed document, or a read-only file or mode needs a new name before
  // saving.
  return FImported || IsUnnamedFile(d.FileName()) || d.FileObj().ReadOnly() || d.Mode() == TDataFile::dmReadOnly;
}

bool TSpectrumForm::DocumentModified() const { return !FDocs.empty() && FDocs.front()->Modified(); }

std::string TSpectrumForm::SaveFilter() const {
  return "Vexnet Analysis File (*.VXF)|*.VXF|Raw Data (*.DAT)|*.DAT|Raw ASCII (*.TXT)|*.TXT|"
         "Vexnet Analysis ASCII (*.ASC)|*.ASC|Vexnet Analysis Template (*.VXT)|*.VXT|Calibration File (*.VXC)|*.VXC";
}

// Saves the window's own document.
void TSpectrumForm::SaveDocument(const std::string& fileName) {
  if (FDocs.empty()) throw ESpecForm("No document to save");
  TAcqData& d = *FDocs.front();
  d.SaveAs(fileName);
  // Under a record file's name the document is stored in that file from now on; an export leaves
  // it as it was.
  if (d.FileName() == fileName) FImported = false;
  UpdateCaption();
  UpdateBoxes();
  RefreshReport();
  RequestRepaint(true);
}

// ------------------------------------------------------------------------------ opening

namespace {

// Mode 0: a new document from a template, its set-up, its acquisition, in a window that owns
// them both; the acquisition is started (or armed) at once.
TSpectrumForm* CreateAcquisitionForm(TMainForm* main, const std::string& fileName, const TAcqEnvironment& env) {
  // A name without an extension gets ".VXT". The FROMFILE.VXT template instead asks the user for a
  // data or template file, and cancelling throws EUserAborted.
  if (fileName.empty()) throw ESpecForm("CreateSpecForm: Empty template file name");
  std::string name = fileName;
  if (std::filesystem::path(name).extension().empty()) name += ".VXT";
  if (UpperCase(std::filesystem::path(name).filename().string()) == "FROMFILE.VXT") {
    IDocumentWindows* w = Services().Windows;
    std::string chosen;
    const TFileDialogParams p{.Title = "Selecte (template) data file",
                              .Filter = "Vexnet Data File (*.VXF)|*.VXF|Vexnet Template File (*.VXT)|*.VXT",
                              .InitialDir = Options().TemplateDir,
                              .DefaultExt = ".VXT"};
    if (!w || !w->OpenFileDialog(p, chosen)) throw EUserAborted("User Aborted");
    name = chosen;
  }
  CheckDocumentFile(name);
  auto doc = std::make_unique<TAcqData>(name, TDataFile::dmNew);
  // The set-up callback can cancel; then nothing is created and the result is null.
  if (env.Setup && !env.Setup(*doc)) return nullptr;
  TChannels* channels = env.Channels ? env.Channels() : nullptr;
  TAcqSetup setup;
  setup.Channel = channels ? DocumentChannel(*doc, *channels) : nullptr;
  setup.NewPort = [] { return std::make_unique<TAcqSerialPort>(); };
  // A port counts as busy when the main form answers 1 to kAcquisitionRunning for it.
  setup.PortBusy = [main](const std::string& port) { return main && main->Notify(kAcquisitionRunning, &port) == 1; };
  auto acq = std::make_unique<TAcqInfo>(*doc, std::move(setup));
  auto form = std::make_unique<TSpectrumForm>();
  // The reference stays valid after the move, since the form keeps owning the acquisition.
  TAcqInfo& a = *acq;
  form->BindAcquisition(std::move(doc), std::move(acq));
  TSpectrumForm* f = form.release();
  // AddChild gives the window to the main form.
  if (main) main->AddChild(f);
  // Starts the acquisition, or arms it to wait for its start mark.
  a.RunStop();
  f->RequestRepaint(true);
  return f;
}

}  // namespace

// A missing file passes, since opening it reports the error. A folder, a file whose size cannot be
// read, and an empty file are rejected. Record files (.VXF, .VXT, .VXC) must also begin with a
// known record tag.
void CheckDocumentFile(const std::string& fileName) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status st = fs::status(fileName, ec);
  if (ec || !fs::exists(st)) return;  // the document's own opening names the missing file
  if (fs::is_directory(st)) throw ESpecForm(std::string(Tr("Not a file but a folder")) + ": " + fileName);
  const uintmax_t size = fs::file_size(fileName, ec);
  if (ec) throw ESpecForm(std::string(Tr("Can not open file")) + " " + fileName);
  if (size == 0) throw ESpecForm(std::string(Tr("The file is empty")) + ": " + fileName);
  const std::string ext = UpperCase(fs::path(fileName).extension().string());
  if (ext != ".VXF" && ext != ".VXT" && ext != ".VXC") return;
  // A record file begins with the header of a record: its tag first.
  std::ifstream in(fileName, std::ios::binary);
  unsigned char head[4] = {};
  // The first four bytes form the tag, the first byte being the lowest.
  if (!in.read(reinterpret_cast<char*>(head), sizeof head) ||
      !FindRecDesc(TRecID(head[0]) | TRecID(head[1]) << 8 | TRecID(head[2]) << 16 | TRecID(head[3]) << 24))
    throw ESpecForm(std::string(Tr("Not a record file")) + ": " + fileName);
}

TSpectrumForm* CreateSpecForm(TMainForm* main, const std::string& fileName, int mode, const TAcqEnvironment& env) {
  // No window is opened beyond the MaxSpectrumFormCount option, and the result is null.
  if (TSpectrumForm::OpenCount() >= Options().MaxSpectrumFormCount) return nullptr;
  if (mode == TDataFile::dmNew) return CreateAcquisitionForm(main, fileName, env);
  if (fileName.empty()) throw ESpecForm("Empty file name");
  std::string name = fileName;
  if (std::filesystem::path(name).extension().empty()) name += ".VXF";
  CheckDocumentFile(name);
  // Overlay mode: the active chromatogram window takes the file read-only.
  if (main) {
    // If the active window is in overlay mode, it takes the file read-only and no new window
    // opens. An error while opening is swallowed, and the result is null either way.
    if (QMdiSubWindow* active = main->ClientArea()->activeSubWindow())
      if (auto* target = qobject_cast<TSpectrumForm*>(active->widget()); target && target->Overlay()) {
        try {
          target->AddDocument(std::make_unique<TAcqData>(name, TDataFile::dmReadOnly));
        } catch (...) {
        }
        return nullptr;
      }
  }
  auto form = std::make_unique<TSpectrumForm>();
  form->Bind(std::make_unique<TAcqData>(name, mode));
  const std::string ext = UpperCase(std::filesystem::path(name).extension().string());
  // Any extension other than VXF, ASC or VXT marks the document as imported, so saving it asks for
  // a name.
  form->SetImported(ext != ".VXF" && ext != ".ASC" && ext != ".VXT");
  TSpectrumForm* f = form.release();
  if (main) main->AddChild(f);
  return f;
}

}  // namespace elx
