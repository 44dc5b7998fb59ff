#pragma once
// The chromatogram window: one document (and overlaid ones) drawn with its axes, peaks and
// baseline, zoomed and panned with the mouse, with the popup menu of commands on its picture.
#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ui/ChildNotify.h"
#include "app/ui/DocumentWindow.h"
#include "chromatogram/ChromPoint.h"
#include "chromatogram/draw/ChromPainter.h"
#include "chromatogram/view/ChromView.h"
#include "chromatogram/view/ScreenBuffers.h"

class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolButton;

namespace elx {

class TAcqData;
class TAcqInfo;
enum class TAcqNotify : int;
class TChannels;
class TMainForm;
class TRunPanel;
class TOverlayPanel;
class TSpectrum;
class TTimerProc;
class TVXObj;

// Failures of opening a chromatogram window ("Empty file name").
class ESpecForm : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The operator cancelled (a silent failure: callers swallow it).
class EUserAborted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a new acquisition needs from the program: the channels of the devices, and the analysis
// set-up dialog on the new document (false: not confirmed; empty: no dialog).
struct TAcqEnvironment {
  std::function<TChannels*()> Channels;
  std::function<bool(TAcqData&)> Setup;
};

// Mouse modes (the tags of the mode buttons).
enum TSpecMode : int { smNormal = 0, smBaseline = 1, smZoom = 2, smPeaks = 3, smPosition = 4, smOverlay = 5 };

// Window codes of the application notification.
enum : int {
  kOpenPopupMenu = 5452,
  kSetMouseMode = 6002,
  kSetViewOption = 6200,  // 6200 + option number
  kSetStickyMode = 6310,
  kRecalculated = 6314,
};

class TSpectrumForm : public QWidget, public IChildNotify, public IDocumentWindow {
  Q_OBJECT

 public:
  explicit TSpectrumForm(QWidget* parent = nullptr);
  ~TSpectrumForm() override;

  // Chromatogram windows open now.
  static int OpenCount();

  // Shows `doc` as the window's own document, which it then owns.
  void Bind(std::unique_ptr<TAcqData> doc);
  // A new acquisition: the window owns the document and the acquisition made for it, runs the
  // acquisition's timer and shows what it reports.
  void BindAcquisition(std::unique_ptr<TAcqData> doc, std::unique_ptr<TAcqInfo> acq);
  TAcqInfo* Acquisition() const { return FAcq.get(); }
  TRunPanel* RunPanel() const { return FRunPanel; }
  // The acquisition's diagnostics in a log pane under the picture (debug tools).
  void ToggleLog();
  QPlainTextEdit* LogMemo() const { return FLogMemo; }
  // The acquisition's timer step (the window's tick calls it every second).
  void Tick();
  // An overlay: a stored document drawn over the own one; the window owns it too.
  void AddDocument(std::unique_ptr<TAcqData> doc);
  // Removes a document (needs at least two and a valid index).
  bool RemoveDocument(int index);
  int DocumentCount() const { return int(FDocs.size()); }
  TAcqData* Document(int i) const { return FDocs.at(size_t(i)).get(); }
  TAcqData* ActiveDocument() const;
  int ActiveIndex() const { return FActive; }
  void ActivateDocument(int index);
  TSpectrum& Spectrum() const { return *FSpectrum; }
  bool Overlay() const { return FOverlay; }
  // The overlay manager (null until overlay mode was entered).
  TOverlayPanel* OverlayPanel() const { return FOverlayPanel; }

  // The shown part (minutes) and its changes.
  const TChromView& View() const { return FView; }
  void ApplyView(TChromView view);
  // Zoom or pan to the part between two pixel corners of the plot; true when the view changed.
  bool SetSubView(QPoint corner1, QPoint corner2);
  // "Restore last margins": back to the view before the last zoom or pan.
  void RestoreLastMargins();
  int ZoomDepth() const { return FHistory.Count(); }
  TPixelRect PlotRect() const { return FPlot; }
  // Screen position of a data point (seconds, signal) in the plot; false when it is outside.
  bool ToScreen(double xSeconds, double y, QPoint& at) const;

  int Mode() const { return FMode; }
  bool Sticky() const { return FSticky; }
  void SetMode(int mode, bool sticky = false);
  void SetViewOption(int number, bool on);

  void LockDraw();
  void UnlockDraw();
  // Marks the picture for repainting (`data`: the screen caches too).
  void RequestRepaint(bool data = false);
  // The whole picture in an image of the given size (printing sizes when `printing`; no header
  // for a report).
  QImage RenderPicture(const QSize& size, bool printing, bool report);
  // The picture of the window as it is now.
  QImage Picture();

  // The popup menu with its entries shown or hidden for the peak under the pointer.
  QMenu* PreparePopup(TVXObj* peakUnderPointer);
  QAction* PopupAction(const QString& caption) const;
  void RefreshReport();
  // Deletes all or the selected peaks or baseline sections, after asking.
  void DeleteRecords(bool peaks, bool selectedOnly);
  // The picture on the clipboard, in a bitmap file, in a report preview, on the printer.
  void CopyToClipboard();
  bool SaveToBitmap();
  void PrintReport();
  void PrintWindow();
  // "Assign peak from method": the method peak chosen names the peak (with "&Update method" the
  // method peak takes the peak's place); `onShow` runs once the dialog is up (tests).
  bool AssignMethodPeakDialog(TVXObj& peak, std::function<void(QDialog&)> onShow = {});
  // Method "Save To" (0), "Load From" (1), "Select Calibration File" (2).
  void MethodFileCommand(int which);
  QPlainTextEdit* ReportMemo() const { return FReportMemo; }
  QString PositionText() const;
  // The "M:" and "C:" boxes: the method's template and the calibration file.
  QString MethodBoxText() const;
  QString CalibrationBoxText() const;

  // The peak whose label band (from the plot's top down) lies over the column, or null.
  TVXObj* PeakInTopBand(QPoint at) const;
  // The analysis peak or baseline segment whose columns cover x, or null.
  TVXObj* PeakCovering(int x) const;
  TVXObj* SegmentCovering(int x) const;

  int Notify(int code, const void* sender) override;
  bool HasCommandMenu() const override { return true; }

  // The window's own document (the first; overlays are read-only) for the file menu's Save and
  // Save As. Saving as a template (".VXT") strips the data first, as a template has none.
  std::string DocumentFileName() const override;
  bool DocumentNeedsName() const override;
  bool DocumentModified() const override;
  std::string SaveFilter() const override;
  void SaveDocument(const std::string& fileName) override;
  // The document came from a foreign file (imported): it has no record file of its own yet, so
  // Save asks for a name first.
  void SetImported(bool imported) { FImported = imported; }

  // Mouse handling of the picture (public for the picture box and tests).
  void MouseDown(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers keys);
  void MouseMove(QPoint at);
  void MouseUp(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers keys);

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  class TBox;
  class TWatch;
  enum class TGesture { None, DefinePeak, DefineBaseline, SplitBaseline, MovePeakEnd, MoveBaselineEnd };
  friend class TBox;

  void BuildTools();
  void BuildPopup();
  void PaintBox(QPainter& p);
  void RenderLayer();
  void ComputePlotRect();
  void TakeViewFromDocument(bool reload);
  void ApplyViewOptions();
  // The view options record of the document; one that is missing is made from what the window
  // shows now (every layer, the report panel and the position box as they are).
  TVXObj& ViewOptions(TAcqData& doc);
  void UpdateCaption();
  void UpdateBoxes();
  // The shown documents in list order (the overlay colour of a document is that of its place).
  std::vector<TAcqData*> DocList() const;
  void Watch(TAcqData& doc);
  void Unwatch(const TAcqData& doc);
  void RecordNotify(int code, TVXObj& rec);
  bool IsShown(const TVXObj& rec) const;
  void AfterRecalc();
  void OnTick(TTimerProc&);
  void AcqNotify(TAcqNotify code, TAcqInfo& acq);
  void DrawNewPoints(const TAcqInfo& acq);
  void PlaceRunPanel();
  void SaveLastView();
  void ShowReportPanel(bool on);
  void PlaceReportPanel();

  void MathCommand(int kind, const QString& prompt);

  // The start and end columns of a record (X1, X2) on the screen.
  std::pair<int, int> Columns(const TVXObj& rec) const;
  TIndexedPoint PointAtColumn(int x) const;
  void StartBand(TGesture kind, QPoint at, bool peaks);
  void FinishGesture(QPoint at, Qt::KeyboardModifiers keys);
  // Mode 0: a press on a peak's end marker or near a section's end starts moving that end.
  bool StartPeakEnd(QPoint at);
  bool StartBaselineEnd(QPoint at);

  std::vector<std::unique_ptr<TAcqData>> FDocs;
  std::unique_ptr<TAcqInfo> FAcq;  // the own new acquisition, freed before its document
  std::vector<std::unique_ptr<TWatch>> FWatches;
  int FActive = -1;
  std::unique_ptr<TSpectrum> FSpectrum;
  TScrBufs FCaches;
  TChromPainter FPainter{FCaches};
  TChromView FView;
  TZoomHistory FHistory;
  TPixelRect FPlot;
  QImage FLayer;
  bool FLayerValid = false;
  int FDrawLock = 0;
  bool FRepaintPending = false;
  bool FPainting = false;
  bool FDestroying = false;
  bool FOverlay = false;
  int FMode = smNormal;
  bool FSticky = false;
  bool FTicking = false;
  bool FImported = false;
  // Gestures: the zoom rectangle, panning anchors (-1: none), the last mouse position.
  bool FZooming = false;
  // The define gestures of modes 1 and 3 (a band from the press column) and the split of mode 1.
  TGesture FGesture = TGesture::None;
  int FGestureLimit = 0;          // rightmost column the band may reach
  int FGestureMin = 0;            // leftmost column an end may reach
  TVXObj* FSplitSegment = nullptr;  // the section split, or the peak or section whose end moves
  bool FRightEnd = false, FWithNeighbour = false;
  QPoint FPress, FLast{-1, -1};
  int FPanX = -1, FPanY = -1;
  TVXObj* FPopupPeak = nullptr;

  TBox* FBox = nullptr;
  QToolButton* FModeButtons[6] = {};
  QToolButton* FMethodBox = nullptr;
  QToolButton* FCalibrationBox = nullptr;
  QLineEdit* FPositionBox = nullptr;
  QCheckBox* FReportBox = nullptr;
  QWidget* FReportPanel = nullptr;
  QPlainTextEdit* FReportMemo = nullptr;
  QMenu* FPopup = nullptr;
  TOverlayPanel* FOverlayPanel = nullptr;  // made when overlay mode is first entered
  TRunPanel* FRunPanel = nullptr;
  QPlainTextEdit* FLogMemo = nullptr;  // the acquisition's diagnostics ("&Log on/off")
};

// A file to be opened as a document must be a file with something in it: a folder, an empty file
// and a record file (".VXF", ".VXT", ".VXC") that does not begin with a record of a known type
// fail with ESpecForm, the message naming the file. A missing file is left to the opening of the
// document, which names it.
void CheckDocumentFile(const std::string& fileName);

// Opens a chromatogram window for a stored document (mode 1 read-write, 2 read-only) in the
// main window, or adds it to the active window in overlay mode; mode 0 makes a new acquisition
// from the template `fileName` (".VXT" added when it has no extension; "FromFile.VXT" asks for
// the template) with the set-up dialog of `env` and starts it. Null when nothing was opened (too
// many windows, the file went into an overlay, the set-up dialog was cancelled). Fails "Empty
// file name", "CreateSpecForm: Empty template file name", EUserAborted.
TSpectrumForm* CreateSpecForm(TMainForm* main, const std::string& fileName, int mode, const TAcqEnvironment& env = {});

}  // namespace elx
