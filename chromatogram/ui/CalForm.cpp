/*
 * Builds the window of a composed calibration and the small plot of one composed peak. The form
 * owns a TCalData document: the sources grid and the peaks grid are bound to its source list and
 * composed peaks, and choosing a peak that has a curve fit binds the levels grid and the plot to
 * that peak. The folder tree on the left fills a list of .VXF analyses, which the arrow buttons
 * add to the sources or remove from them. The three combos are written to the composed peaks
 * record whenever the operator picks an entry, and they are read again when composing. Saving goes
 * through the document-window interface, and closing first asks the document whether it may close.
 */
#include "chromatogram/ui/CalForm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/Environment.h"
#include "app/ui/RecordTable.h"
#include "app/ui/RecordText.h"
#include "chromatogram/CalData.h"
#include "chromatogram/Quantitation.h"
#include "core/DocumentOps.h"
#include "core/DocumentWindows.h"
#include "core/NumText.h"
#include "core/Services.h"

namespace elx {

namespace {

// StoreDefaults and Compose cast the combo index straight to the enum, so these lists must keep
// the order of the enum values; the second constructor clamps its fit type to 0..4, the last index
// here.
const char* const kFitTypes[] = {"None", "Point to point", "Linear", "Quadratic", "Cubic"};
const char* const kResponseBases[] = {"Area", "Height"};
const char* const kOriginUses[] = {"Ignore", "Compute With", "Curve Pass Through"};

// `n` must not exceed the length of `items`; every entry is passed through tr().
QComboBox* Combo(QWidget* parent, const char* const* items, int n) {
  auto* c = new QComboBox(parent);
  for (int i = 0; i < n; ++i) c->addItem(QObject::tr(items[i]));
  return c;
}

}  // namespace

// ------------------------------------------------------------------------------------ plot

TCalPlot::TCalPlot(QWidget* parent) : QWidget(parent) {
  // Matches sizeHint, so the layout never stretches the plot.
  setFixedSize(162, 162);
  setObjectName(QStringLiteral("CalPlot"));
}

// The peak is not owned; null clears the plot, and update() only schedules a repaint.
void TCalPlot::SetPeak(TVXObj* peak) {
  FPeak = peak;
  update();
}

void TCalPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.setPen(QColor(160, 160, 160));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  // With no peak only the white frame is drawn.
  if (!FPeak) return;
  // Levels: response across, amount up; the origin is always shown.
  std::vector<std::pair<double, double>> levels;
  // Only children with the UCPLID record id are levels; any other child of the peak is skipped.
  for (int i = 0; i < FPeak->Count(); ++i) {
    TVXObj* l = FPeak->Child(i);
    if (l->RecID() != UCPLID) continue;
    levels.emplace_back(Get(*l, TUCPLObj::Response), Get(*l, TUCPLObj::Amount));
  }
  double maxR = 0, maxA = 0;
  for (auto [r, a] : levels) maxR = std::max(maxR, r), maxA = std::max(maxA, a);
  // A peak with no levels, or only zero responses, still gets a range of 1; the 10% margin turns
  // responses 2 and 5 into an axis of 5.5.
  if (maxR <= 0) maxR = 1;
  maxR *= 1.1;
  std::vector<QPointF> curve;
  // 61 samples from 0 to maxR inclusive; a sample whose evaluation throws or is not finite is
  // dropped, and the path joins the samples left on either side. Curve values can raise maxA above
  // the largest level amount.
  for (int i = 0; i <= 60; ++i) {
    const double r = maxR * i / 60;
    double a = 0;
    try {
      a = TQuantitation::EvaluateCurve(*FPeak, r);
    } catch (...) {
      a = NAN;
    }
    if (std::isfinite(a)) {
      curve.emplace_back(r, a);
      maxA = std::max(maxA, a);
    }
  }
  if (maxA <= 0) maxA = 1;
  maxA *= 1.1;
  // An 8-pixel margin on each side keeps the level dots inside the frame.
  const QRectF area = QRectF(rect()).adjusted(8, 8, -8, -8);
  // The amount ratio is clamped to -0.1..1.1, so a curve running far off the scale is drawn just
  // past the edge of the area and not outside the widget: with maxA 11, an amount of 22 is drawn
  // at 1.1.
  auto map = [&](double r, double a) {
    return QPointF(area.left() + area.width() * r / maxR, area.bottom() - area.height() * std::clamp(a / maxA, -0.1, 1.1));
  };
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(200, 200, 200));
  p.drawLine(map(0, 0), map(maxR, 0));
  p.drawLine(map(0, 0), map(0, maxA));
  // A path needs at least two points.
  if (curve.size() > 1) {
    QPainterPath path(map(curve[0].x(), curve[0].y()));
    for (size_t i = 1; i < curve.size(); ++i) path.lineTo(map(curve[i].x(), curve[i].y()));
    p.setPen(QPen(QColor(0, 90, 200), 1.5));
    p.drawPath(path);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 30, 30));
  // Levels are drawn last so that the dots lie over the curve.
  for (auto [r, a] : levels) p.drawEllipse(map(r, a), 3, 3);
}

// ------------------------------------------------------------------------------------ window

TCalForm::TCalForm(const std::string& fileName, QWidget* parent)
    : QWidget(parent),
      FData(std::make_unique<TCalData>(fileName, fileName.empty() ? TDataFile::dmNew : TDataFile::dmOpen)) {
  // A new document starts in the DataDir folder, or with an empty default folder when the variable
  // is not set.
  if (fileName.empty()) FData->SetDefDir(GetEnvVar("DataDir").value_or(""));
  Build();
}

TCalForm::TCalForm(const std::string& fileName, int defaultFitType, const std::vector<std::string>& sources,
                   QWidget* parent)
    : TCalForm(fileName, parent) {
  // The delegated constructor has already run Build, so the combos are reloaded after the fit type
  // is set and the sources are added.
  Set(FData->ComposedPeaks(), TUCPObj::CurveFitType, TCurveFitType(std::clamp(defaultFitType, 0, 4)));
  for (const std::string& s : sources) FData->AddSourceFile(s);
  LoadDefaults();
}

TCalForm::~TCalForm() {
  // The grids let go of the records before the document goes.
  FLevelsGrid->SetContainer(nullptr);
  FPeaksGrid->SetContainer(nullptr);
  FSourcesGrid->SetContainer(nullptr);
  // The plot also holds a raw pointer into the document.
  FPlot->SetPeak(nullptr);
}

void TCalForm::Build() {
  setObjectName(QStringLiteral("CalForm"));
  auto* outer = new QHBoxLayout(this);
  auto* split = new QSplitter(this);
  outer->addWidget(split);

  // Left: folders over their analyses.
  auto* left = new QSplitter(Qt::Vertical, split);
  // Directories only, starting at the file system root; the tree then shows just the name column.
  FFolders = new QFileSystemModel(this);
  FFolders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  FFolders->setRootPath(QStringLiteral("/"));
  FFolderTree = new QTreeView(left);
  FFolderTree->setModel(FFolders);
  for (int c = 1; c < FFolders->columnCount(); ++c) FFolderTree->hideColumn(c);
  FFolderTree->setHeaderHidden(true);
  FFiles = new QListWidget(left);
  FFiles->setObjectName(QStringLiteral("FileList"));
  FFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(FFolderTree, &QTreeView::clicked, this, [this](const QModelIndex& i) { ShowFolder(FFolders->filePath(i)); });

  // Middle: add and remove sources.
  auto* middle = new QWidget(split);
  auto* mid = new QVBoxLayout(middle);
  mid->addStretch(1);
  auto* add = new QPushButton(QStringLiteral("->"), middle);
  add->setObjectName(QStringLiteral("AddBtn"));
  auto* remove = new QPushButton(QStringLiteral("<-"), middle);
  remove->setObjectName(QStringLiteral("RemoveBtn"));
  add->setFixedWidth(40);
  remove->setFixedWidth(40);
  mid->addWidget(add);
  mid->addWidget(remove);
  mid->addStretch(1);
  connect(add, &QPushButton::clicked, this, &TCalForm::AddSelectedFiles);
  connect(remove, &QPushButton::clicked, this, &TCalForm::RemoveSelectedSources);

  // Right: settings, grids, levels.
  auto* right = new QWidget(split);
  auto* r = new QVBoxLayout(right);
  auto* settings = new QGridLayout;
  FFitType = Combo(right, kFitTypes, 5);
  FResponseBase = Combo(right, kResponseBases, 2);
  FOriginUse = Combo(right, kOriginUses, 3);
  FFitType->setObjectName(QStringLiteral("FitTypeBox"));
  FResponseBase->setObjectName(QStringLiteral("ResponseBaseBox"));
  FOriginUse->setObjectName(QStringLiteral("OriginUseBox"));
  settings->addWidget(new QLabel(tr("Default Curve Fit Type"), right), 0, 0);
  settings->addWidget(FFitType, 1, 0);
  settings->addWidget(new QLabel(tr("Response Base"), right), 0, 1);
  settings->addWidget(FResponseBase, 1, 1);
  settings->addWidget(new QLabel(tr("Origin Use"), right), 0, 2);
  settings->addWidget(FOriginUse, 1, 2);
  auto* compose = new QPushButton(tr("Compose Peaks"), right);
  compose->setObjectName(QStringLiteral("ComposeBtn"));
  auto* save = new QPushButton(tr("&Save"), right);
  save->setObjectName(QStringLiteral("SaveBtn"));
  settings->addWidget(compose, 1, 3);
  settings->addWidget(save, 1, 4);
  settings->setColumnStretch(5, 1);
  r->addLayout(settings);
  connect(compose, &QPushButton::clicked, this, &TCalForm::Compose);
  // The result of SaveFile is of no use to a button.
  connect(save, &QPushButton::clicked, this, [this] { SaveFile(); });
  // activated fires only when the operator picks an entry, so the setCurrentIndex calls in
  // LoadDefaults do not write back into the document.
  for (QComboBox* c : {FFitType, FResponseBase, FOriginUse})
    connect(c, &QComboBox::activated, this, [this] { StoreDefaults(); });

  FSourcesGrid = new TRecordTable(right);
  FSourcesGrid->setObjectName(QStringLiteral("FilesGrid"));
  FPeaksGrid = new TRecordTable(right);
  FPeaksGrid->setObjectName(QStringLiteral("PeaksGrid"));
  r->addWidget(new QLabel(tr("Files"), right));
  r->addWidget(FSourcesGrid, 1);
  r->addWidget(new QLabel(tr("Peaks"), right));
  r->addWidget(FPeaksGrid, 2);

  FLevelsBox = new QWidget(right);
  auto* levels = new QHBoxLayout(FLevelsBox);
  levels->setContentsMargins(0, 0, 0, 0);
  FLevelsGrid = new TRecordTable(FLevelsBox);
  FLevelsGrid->setObjectName(QStringLiteral("LevelsGrid"));
  levels->addWidget(FLevelsGrid, 1);
  auto* levelButtons = new QVBoxLayout;
  auto* create = new QPushButton(tr("Create Peak Level"), FLevelsBox);
  create->setObjectName(QStringLiteral("CreateLevelBtn"));
  auto* update = new QPushButton(tr("Update"), FLevelsBox);
  update->setObjectName(QStringLiteral("UpdateBtn"));
  levelButtons->addWidget(create);
  levelButtons->addWidget(update);
  levelButtons->addStretch(1);
  levels->addLayout(levelButtons);
  FPlot = new TCalPlot(FLevelsBox);
  levels->addWidget(FPlot);
  r->addWidget(FLevelsBox, 1);
  connect(create, &QPushButton::clicked, this, &TCalForm::CreateLevel);
  connect(update, &QPushButton::clicked, this, &TCalForm::UpdateCurve);

  split->setStretchFactor(2, 1);
  split->setSizes({220, 50, 700});

  // The grids show source records (UCFRID) and composed peak records (UCPRID) of the document.
  FSourcesGrid->SetContainer(&FData->Sources(), UCFRID);
  FPeaksGrid->SetContainer(&FData->ComposedPeaks(), UCPRID);
  connect(FPeaksGrid, &TRecordTable::CurrentRecordChanged, this, &TCalForm::PeakSelected);
  LoadDefaults();
  // Starts with the levels box hidden until a peak is chosen.
  PeakSelected(nullptr);
  const std::string dir = FData->DefDir();
  // With a default folder, both the file list and the tree open on it.
  if (!dir.empty()) {
    ShowFolder(FromRecordText(dir));
    FFolderTree->setCurrentIndex(FFolders->index(FromRecordText(dir)));
  }
  UpdateCaption();
  resize(1000, 620);
}

void TCalForm::UpdateCaption() {
  const std::string name = FData->FileName();
  // An unnamed calibration shows the bare caption.
  setWindowTitle(tr("Composed Calibration ") + FromRecordText(IsUnnamedFile(name) ? std::string() : name));
}

void TCalForm::ShowFolder(const QString& folder) {
  FFolder = folder;
  FFiles->clear();
  const QDir dir(folder);
  // The match is case-insensitive, and items hold bare file names.
  for (const QString& f : dir.entryList(QDir::Files, QDir::Name))
    if (f.endsWith(QLatin1String(".VXF"), Qt::CaseInsensitive)) FFiles->addItem(f);
}

void TCalForm::AddSelectedFiles() {
  const QList<QListWidgetItem*> chosen = FFiles->selectedItems();
  if (chosen.isEmpty()) return;
  // The items carry no folder, so the folder being shown becomes the document's DefDir before they
  // are added.
  FData->SetDefDir(ToRecordText(FFolder));
  TVXObj& sources = FData->Sources();
  // The sources stay locked for the whole batch; the lock is released on failure too, and the
  // error is rethrown.
  sources.UpdateLock();
  try {
    for (QListWidgetItem* i : chosen) FData->AddSourceFile(ToRecordText(i->text()));
  } catch (...) {
    sources.UpdateUnlock();
    throw;
  }
  sources.UpdateUnlock();
}

void TCalForm::RemoveSelectedSources() {
  // The grid's selection is synced to the records first, so that only sources flagged rfSelected
  // are deleted.
  FSourcesGrid->SyncSelection();
  FData->Sources().DeleteChildren(UCFRID, rfSelected);
}

void TCalForm::LoadDefaults() {
  TUCPObj& peaks = FData->ComposedPeaks();
  // Each combo index is the stored enum value.
  FFitType->setCurrentIndex(int(Get(peaks, TUCPObj::CurveFitType)));
  FResponseBase->setCurrentIndex(int(Get(peaks, TUCPObj::ResponseBase)));
  FOriginUse->setCurrentIndex(int(Get(peaks, TUCPObj::OriginUse)));
}

void TCalForm::StoreDefaults() {
  TUCPObj& peaks = FData->ComposedPeaks();
  Set(peaks, TUCPObj::CurveFitType, TCurveFitType(FFitType->currentIndex()));
  Set(peaks, TUCPObj::ResponseBase, TResponseBase(FResponseBase->currentIndex()));
  Set(peaks, TUCPObj::OriginUse, TOriginUse(FOriginUse->currentIndex()));
}

void TCalForm::Compose() {
  // The combos are stored first, and the levels grid and plot are unbound so that they hold no
  // peak while ComposePeaks changes the peak list.
  StoreDefaults();
  PeakSelected(nullptr);
  FData->ComposePeaks(TCurveFitType(FFitType->currentIndex()), TResponseBase(FResponseBase->currentIndex()),
                      TOriginUse(FOriginUse->currentIndex()));
  // The first composed peak, if there is one, becomes current and shows its levels.
  if (TVXObj* first = FPeaksGrid->RecordAt(0)) {
    FPeaksGrid->setCurrentCell(0, 0);
    PeakSelected(first);
  }
}

void TCalForm::PeakSelected(TVXObj* peak) {
  FPeak = peak;
  // The levels box appears only for a peak whose fit type is not cfNone; otherwise the grid and
  // plot are unbound.
  const bool curve = peak && Get(*peak, TUCPRObj::CurveFitType) != TCurveFitType::cfNone;
  FLevelsBox->setVisible(curve);
  FLevelsGrid->SetContainer(curve ? peak : nullptr, UCPLID);
  FPlot->SetPeak(curve ? peak : nullptr);
}

void TCalForm::CreateLevel() {
  // Without a current peak the level buttons do nothing; a new level is an empty UCPLID child, and
  // the grid and plot are refreshed to show it.
  if (!FPeak) return;
  FPeak->Add(UCPLID);
  FLevelsGrid->Reload();
  FPlot->update();
}

void TCalForm::UpdateCurve() {
  if (!FPeak) return;
  TQuantitation::SetupFitter(*FPeak);
  FPlot->update();
}

bool TCalForm::SaveFile() {
  std::string name = FData->FileName();
  // An unnamed calibration suggests NONAME.VXC; with no windows service, or when the dialog is
  // cancelled, nothing is saved and false is returned.
  if (IsUnnamedFile(name)) {
    IDocumentWindows* w = Services().Windows;
    TFileDialogParams p{.Title = "Calibration", .Filter = "Calibration file (*.VXC)|*.VXC", .InitialDir = FData->DefDir(),
                        .DefaultExt = ".VXC"};
    name = "NONAME.VXC";
    if (!w || !w->SaveFileDialog(p, name)) return false;
  }
  SaveDocument(name);
  return true;
}

std::string TCalForm::DocumentFileName() const { return FData->FileName(); }

// A read-only file needs a new name just like an unnamed one.
bool TCalForm::DocumentNeedsName() const { return IsUnnamedFile(FData->FileName()) || FData->FileObj().ReadOnly(); }

bool TCalForm::DocumentModified() const { return FData->Modified(); }

void TCalForm::SaveDocument(const std::string& fileName) {
  // If saving throws, the name and the modified flag are left unchanged.
  FData->FileObj().SaveToFile(fileName);
  FData->FileObj().SetFileName(fileName);
  FData->FileObj().SetModified(false);
  UpdateCaption();
}

void TCalForm::closeEvent(QCloseEvent* e) {
  bool canClose = false;
  try {
    // CanClose may itself save; if that throws, the error is shown and canClose stays false, so
    // the close is ignored.
    canClose = FData->CanClose();
  } catch (const std::exception& error) {
    // A save that failed keeps the window and its changes.
    Ask(TPromptKind::Error, FileErrorText(FData->FileName(), error.what()));
  }
  if (!canClose) {
    e->ignore();
    return;
  }
  QWidget::closeEvent(e);
}

}  // namespace elx
