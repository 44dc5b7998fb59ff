/*
 * A modal dialog that edits an acquisition document's sample, method and instrument records on
 * three tabs. Each tab has its own record controls: the header uses the base form's Controls(),
 * and the other two are bound to the method and instrument records. Controls are named after their
 * field with an "Edit" suffix, and WatchEdits uses that suffix to flag a tab as edited, except
 * while FLoading is set. Accept stores every tab, runs the bind callback and reloads the tabs. On
 * success it opens the temp files of a new document and clears the edited flags. OK closes the
 * dialog only when Accept succeeds; Apply keeps it open. When the document is destroyed, FDoc
 * becomes null and every button except Cancel is disabled.
 */
#include "chromatogram/ui/AnalSetupForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <filesystem>

#include "app/ui/EditControls.h"
#include "app/ui/RecordText.h"
#include "chromatogram/AcqData.h"
#include "core/DocumentOps.h"
#include "core/DocumentWindows.h"
#include "core/FileNames.h"
#include "core/FlagGuard.h"
#include "core/NumText.h"
#include "core/Services.h"
#include "core/VXObjFields.h"

namespace elx {

namespace fs = std::filesystem;

namespace {

// Dynamic property that marks a widget as a row label, so AlignLabels can find it.
constexpr const char* kRowLabel = "setupRowLabel";
// A fixed width also makes maximumWidth finite, which is how TRows::Add recognises a control that
// should be left-aligned rather than stretched.
constexpr int kNumberWidth = 110;

QString Q(const std::string& s) { return FromRecordText(s); }

// Uses the field descriptor's caption, or the bare field name when the record has no such field.
QString Caption(TVXObj& rec, const char* field) {
  TVXObjField* f = rec.Fields().Find(field);
  return f ? Q(f->Descriptor().Caption()) : QString::fromLatin1(field);
}

// "SampleName" becomes "SampleNameEdit"; WatchEdits only connects widgets whose names end this
// way.
QString EditName(const char* field) { return QString::fromLatin1(field) + QStringLiteral("Edit"); }

// Matches anywhere in the upper-cased path, so "/data/noname3.vxf" counts.
bool NamedNoname(const std::string& fileName) { return UpperCase(fileName).find("NONAME") != std::string::npos; }

// A box with a label column and a control column; the labels of a page are aligned afterwards.
class TRows {
 public:
  TRows(const QString& title, QWidget* parent) : FBox(new QGroupBox(title, parent)), FGrid(new QGridLayout(FBox)) {
    // Only the control column takes spare width; labels keep their own width.
    FGrid->setColumnStretch(1, 1);
    FGrid->setHorizontalSpacing(10);
    FGrid->setVerticalSpacing(6);
  }
  QGroupBox* Box() const { return FBox; }

  QLineEdit* Line(const char* field, bool readOnly = false, bool number = false) {
    auto* e = new QLineEdit(FBox);
    e->setObjectName(EditName(field));
    if (readOnly) {
      e->setReadOnly(true);
      // Read-only boxes sit on the window's colour, so they do not invite typing.
      QPalette p = e->palette();
      p.setColor(QPalette::Base, p.color(QPalette::Window));
      e->setPalette(p);
      e->setFocusPolicy(Qt::ClickFocus);
    }
    if (number) e->setFixedWidth(kNumberWidth);
    return e;
  }
  QComboBox* Combo(const char* field) {
    auto* c = new QComboBox(FBox);
    c->setObjectName(EditName(field));
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return c;
  }
  QCheckBox* Check(const char* field, const QString& caption) {
    auto* c = new QCheckBox(caption, FBox);
    c->setObjectName(EditName(field));
    return c;
  }

  // A labelled row; `trailer` (a button, a hint) follows the control.
  void Add(const QString& caption, QWidget* control, QWidget* trailer = nullptr) {
    auto* label = new QLabel(caption, FBox);
    label->setBuddy(control);
    Add(label, control, trailer);
  }
  // A control with a finite maximum width (number boxes, the 220-px date box) does not stretch.
  // With a trailer, a stretch after both keeps the trailer next to the control; without one, the
  // control is left-aligned in its cell. Any other control gets stretch factor 1.
  void Add(QWidget* label, QWidget* control, QWidget* trailer = nullptr) {
    label->setProperty(kRowLabel, true);
    FGrid->addWidget(label, FRow, 0);
    if (trailer) {
      auto* row = new QHBoxLayout;
      row->setSpacing(6);
      row->addWidget(control, control->maximumWidth() < QWIDGETSIZE_MAX ? 0 : 1);
      row->addWidget(trailer);
      if (control->maximumWidth() < QWIDGETSIZE_MAX) row->addStretch(1);
      FGrid->addLayout(row, FRow, 1);
    } else {
      FGrid->addWidget(control, FRow, 1, control->maximumWidth() < QWIDGETSIZE_MAX ? Qt::AlignLeft : Qt::Alignment());
    }
    ++FRow;
  }
  // A check box or a row of buttons under the control column.
  void AddUnder(QWidget* w) { FGrid->addWidget(w, FRow++, 1); }
  void AddUnder(QLayout* l) { FGrid->addLayout(l, FRow++, 1); }
  // Gives the row after the last one all spare height, which keeps the rows at the top; call it
  // after the last Add.
  void Stretch() { FGrid->setRowStretch(FRow, 1); }

 private:
  QGroupBox* FBox;
  QGridLayout* FGrid;
  int FRow = 0;
};

QLabel* Hint(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QPalette p = l->palette();
  // Hints use the disabled text colour, so they read as notes rather than as values.
  p.setColor(QPalette::WindowText, p.color(QPalette::Disabled, QPalette::WindowText));
  l->setPalette(p);
  return l;
}

QPushButton* Button(const QString& caption, const char* name, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  // Stops a focused button from becoming the default, so Enter in a field reaches only OK.
  b->setAutoDefault(false);
  return b;
}

// The labels of a page take the width of the widest, so that the boxes line up across groups.
void AlignLabels(QWidget* page) {
  // findChildren searches recursively, so labels from every group on the page count. Widths of 80,
  // 120 and 95 px leave all three at 120. Call this after the page's rows are all added.
  int width = 0;
  QList<QWidget*> labels;
  for (QWidget* w : page->findChildren<QWidget*>())
    if (w->property(kRowLabel).toBool()) {
      labels.push_back(w);
      width = std::max(width, w->sizeHint().width());
    }
  for (QWidget* w : labels) w->setMinimumWidth(width);
}

}  // namespace

// ------------------------------------------------------------------------------ construction

TAnalSetupForm::TAnalSetupForm(TAcqData& doc, TBindChannel bindChannel, QWidget* parent)
    : TVXEditForm(doc.Sample(), false, parent), FDoc(&doc), FBindChannel(std::move(bindChannel)) {
  setObjectName(QStringLiteral("AnalSetupForm"));
  SetModal(true);
  // The widgets must exist before LoadControls fills them.
  Build();
  LoadControls(lmFull);
  FPages->setCurrentIndex(int(TPage::Header));
}

TAnalSetupForm::~TAnalSetupForm() {
  // Unbinds both page controls from the document's records before the form and its widgets are
  // torn down.
  FMethodControls->SetRecord(nullptr);
  FInstrumentControls->SetRecord(nullptr);
}

void TAnalSetupForm::Build() {
  FPages = new QTabWidget(this);
  FPages->setObjectName(QStringLiteral("SetupPages"));
  FPages->addTab(BuildHeader(), tr("&Header"));
  FPages->addTab(BuildMethod(), tr("&Method"));
  FPages->addTab(BuildInstrument(), tr("&Instrument"));

  auto* help = Button(tr("Help"), "HelpButton", this);
  help->setEnabled(false);  // no help viewer in this program
  FOk = Button(tr("&OK"), "OkButton", this);
  FOk->setDefault(true);
  auto* cancel = Button(tr("Cancel"), "CancelButton", this);
  FApply = Button(tr("&Apply"), "ApplyButton", this);
  connect(FOk, &QPushButton::clicked, this, [this] {
    // When Accept fails, the dialog stays open with the operator's input in place.
    if (Accept()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(FApply, &QPushButton::clicked, this, [this] { Accept(); });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(help);
  buttons->addStretch(1);
  for (QPushButton* b : {FOk, cancel, FApply}) {
    b->setMinimumWidth(88);
    buttons->addWidget(b);
  }
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(FPages, 1);
  outer->addLayout(buttons);
}

QWidget* TAnalSetupForm::BuildHeader() {
  TVXObj& sample = FDoc->Sample();
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("HeaderPage"));
  auto* layout = new QVBoxLayout(page);

  TRows file(tr("Data file"), page);
  // Shown by UpdateState only while the document still has a NONAME file name; left empty, the
  // name is kept.
  FFileBox = file.Box();
  FFileName = new QLineEdit(FFileBox);
  FFileName->setObjectName(QStringLiteral("FileNameBox"));
  FFileName->setPlaceholderText(tr("keep the name given"));
  file.Add(tr("File name"), FFileName);

  TRows id(tr("Sample"), page);
  id.Add(Caption(sample, "SampleName"), id.Line("SampleName"));
  id.Add(Caption(sample, "SampleDesc"), id.Line("SampleDesc"));
  auto* date = new TButtonEdit(id.Box());
  date->setObjectName(EditName("DateTime"));
  // The date box keeps the record's field index as a property, and WatchEdits reaches it through
  // its inner line edit.
  date->setProperty("fieldIndex", sample.Fields().IndexOf("DateTime"));
  date->setMaximumWidth(220);
  id.Add(tr("Acquisition Date/Time"), date);
  id.Add(tr("Analyst"), id.Line("UserName"));
  id.Add(Caption(sample, "Amount"), id.Line("Amount", false, true));

  TRows amounts(tr("Results"), page);
  amounts.Add(tr("ISTD Amount"), amounts.Line("ISTDAmount", false, true));
  amounts.Add(tr("Multiply factor"), amounts.Line("MultiplyFactor", false, true));
  amounts.Add(tr("Divide factor"), amounts.Line("DivideFactor", false, true));
  amounts.Add(tr("Inj. &Volume"), amounts.Line("InjectionVolume", false, true));
  amounts.AddUnder(amounts.Check("CalibrationStandard", tr(" Cal. &Standard")));

  FParams = Button(tr("Parameters"), "ParamsButton", page);
  connect(FParams, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      // Values typed on the form are stored first, so the browse window sees them.
      StoreControls(lmFull);
      Browse(FDoc->Sample());
    });
  });
  auto* params = new QHBoxLayout;
  params->addWidget(FParams);
  params->addStretch(1);

  layout->addWidget(file.Box());
  layout->addWidget(id.Box());
  layout->addWidget(amounts.Box());
  layout->addStretch(1);
  layout->addLayout(params);
  AlignLabels(page);
  // WatchEdits connects only the widgets that exist at this point. FFileName is named
  // "FileNameBox", so it needs its own connection on the next line.
  WatchEdits(page, TPage::Header);
  connect(FFileName, &QLineEdit::textChanged, this, [this] { MarkEdited(TPage::Header); });
  return page;
}

QWidget* TAnalSetupForm::BuildMethod() {
  TVXObj& method = FDoc->Method();
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("MethodPage"));
  FMethodControls = new TRecordControls(page);
  // The method tab has its own record controls, so the file buttons can reload just this tab.
  FMethodControls->SetRecord(&method);
  auto* layout = new QVBoxLayout(page);

  TRows files(tr("Method"), page);
  auto* load = Button(tr("Load &From"), "LoadMethodButton", files.Box());
  auto* save = Button(tr("Save &To"), "SaveMethodButton", files.Box());
  connect(load, &QPushButton::clicked, this, &TAnalSetupForm::LoadMethodFrom);
  connect(save, &QPushButton::clicked, this, &TAnalSetupForm::SaveMethodTo);
  // The template and file names are read-only; they change only through the Load and Save buttons
  // next to them.
  files.Add(Caption(method, "MethodTemplate"), files.Line("MethodTemplate", true), load);
  files.Add(Caption(method, "MethodFileName"), files.Line("MethodFileName", true), save);
  files.Add(Caption(method, "Dilution"), files.Line("Dilution", true, true));

  TRows detection(tr("Peak detection"), page);
  detection.Add(tr(" Base.min.interval [min]"), detection.Line("BaseMinInterval", false, true));
  detection.Add(tr(" Base Max Diff"), detection.Line("BaseMaxDiff", false, true));
  detection.Add(tr(" Min. peak height"), detection.Line("MinPeakHeight", false, true));
  detection.Add(tr(" Min. peak width [min]"), detection.Line("MinPeakWidth", false, true));
  detection.Add(tr("Def. Data Line"), detection.Line("DefDataName"));
  detection.AddUnder(detection.Check("UseNegativePeaks", tr(" Use Negative Peaks")));
  detection.AddUnder(detection.Check("NoUnknownPeaks", tr("No Unknown Peaks")));
  detection.Stretch();

  TRows amounts(tr("Amounts"), page);
  auto* calibration = Button(tr("&Calibration File"), "CalibrationFileButton", amounts.Box());
  connect(calibration, &QPushButton::clicked, this, &TAnalSetupForm::ChooseCalibrationFile);
  QLineEdit* calibrationName = amounts.Line("CalibrationFileName", true);
  // The Calibration File button takes the label's place; its read-only name changes only through
  // that button.
  amounts.Add(calibration, calibrationName);
  amounts.Add(tr(" Calibration File Age"), amounts.Line("CalibrationFileAge", true));
  amounts.Add(tr(" Factor"), amounts.Line("Factor", false, true));
  amounts.AddUnder(amounts.Check("CalcAmounts", tr(" Calc Amounts")));
  amounts.AddUnder(amounts.Check("UseCalibrationFile", tr(" Use Calibration File")));
  amounts.AddUnder(amounts.Check("UseInternalStandard", tr(" Use Internal Standard")));
  amounts.AddUnder(amounts.Check("UndilutedIS", tr("Undiluted IS      ")));
  amounts.Stretch();

  auto* columns = new QHBoxLayout;
  columns->addWidget(detection.Box(), 1);
  columns->addWidget(amounts.Box(), 1);
  layout->addWidget(files.Box());
  layout->addLayout(columns, 1);
  AlignLabels(page);
  WatchEdits(page, TPage::Method);
  return page;
}

QWidget* TAnalSetupForm::BuildInstrument() {
  TVXObj& inst = FDoc->Instrument();
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("InstrumentPage"));
  FInstrumentControls = new TRecordControls(page);
  FInstrumentControls->SetRecord(&inst);
  auto* layout = new QVBoxLayout(page);

  TRows files(tr("Instrument"), page);
  FLoadInstrument = Button(tr("Load &From"), "LoadInstrumentButton", files.Box());
  auto* save = Button(tr("Save &To"), "SaveInstrumentButton", files.Box());
  connect(FLoadInstrument, &QPushButton::clicked, this, &TAnalSetupForm::LoadInstrumentFrom);
  connect(save, &QPushButton::clicked, this, &TAnalSetupForm::SaveInstrumentTo);
  files.Add(Caption(inst, "InstrumentTemplate"), files.Line("InstrumentTemplate", true), FLoadInstrument);
  files.Add(Caption(inst, "InstrumentFileName"), files.Line("InstrumentFileName", true), save);

  TRows acquisition(tr("Acquisition"), page);
  // The channel list comes from the channels record, which may be missing (no device
  // database): the box is filled here rather than by the generic binding, so that the
  // rest of the page still loads.
  FChannel = new QComboBox(acquisition.Box());
  FChannel->setObjectName(QStringLiteral("ChannelNameBox"));
  FChannel->setMinimumContentsLength(18);
  acquisition.Add(tr("Channel Name"), FChannel);
  acquisition.Add(tr("Duration [min]"), acquisition.Line("Duration", false, true), Hint(tr("0 = run forever"), page));
  acquisition.Add(tr("Sampling interval [s]"), acquisition.Line("SamplingInterval", false, true),
                  Hint(tr("0 = default"), page));
  acquisition.Add(tr("Sequence kind"), acquisition.Combo("SequenceKind"));
  auto* lines = Button(tr("Data &Lines"), "DataLinesButton", acquisition.Box());
  auto* program = Button(tr("Program"), "ProgramButton", acquisition.Box());
  program->setEnabled(false);  // sequence programs have no window yet
  connect(lines, &QPushButton::clicked, this, &TAnalSetupForm::BrowseDataLines);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(lines);
  buttons->addWidget(program);
  buttons->addStretch(1);
  acquisition.AddUnder(buttons);
  acquisition.Stretch();

  TRows conditions(tr("Conditions"), page);
  conditions.Add(tr(" Column"), conditions.Line("Column"));
  conditions.Add(tr(" Mobile Phase"), conditions.Line("MobilePhase"));
  conditions.Add(tr(" Flow Rate"), conditions.Line("FlowRate", false, true));
  conditions.Add(tr(" Flow Rate Unit"), conditions.Combo("FlowRateUnit"));
  conditions.Add(tr(" Detection"), conditions.Line("Detection"));
  conditions.Add(tr(" Temperature"), conditions.Line("Temperature", false, true));
  conditions.Add(tr(" Temperature Unit"), conditions.Combo("TemperatureUnit"));
  conditions.Stretch();

  auto* columns = new QHBoxLayout;
  columns->addWidget(acquisition.Box(), 1);
  columns->addWidget(conditions.Box(), 1);
  layout->addWidget(files.Box());
  layout->addLayout(columns, 1);
  AlignLabels(page);
  WatchEdits(page, TPage::Instrument);
  // The box is named "ChannelNameBox", outside WatchEdits' suffix, so it is connected here.
  connect(FChannel, &QComboBox::currentIndexChanged, this, [this] { MarkEdited(TPage::Instrument); });
  return page;
}

void TAnalSetupForm::WatchEdits(QWidget* page, TPage which) {
  auto mark = [this, which] { MarkEdited(which); };
  for (QWidget* w : page->findChildren<QWidget*>()) {
    if (!w->objectName().endsWith(QLatin1String("Edit"))) continue;
    if (auto* e = qobject_cast<QLineEdit*>(w)) connect(e, &QLineEdit::textChanged, this, mark);
    else if (auto* b = qobject_cast<TButtonEdit*>(w)) connect(b->Edit(), &QLineEdit::textChanged, this, mark);
    else if (auto* c = qobject_cast<QComboBox*>(w)) connect(c, &QComboBox::currentIndexChanged, this, mark);
    else if (auto* k = qobject_cast<QCheckBox*>(w)) connect(k, &QCheckBox::toggled, this, mark);
  }
}

// ------------------------------------------------------------------------------ loading, storing

TRecordControls& TAnalSetupForm::PageControls(TPage which) const {
  // Method and Instrument have their own controls; Header falls through to the base form's
  // controls, which are bound to the sample record.
  switch (which) {
    case TPage::Method:
      return *FMethodControls;
    case TPage::Instrument:
      return *FInstrumentControls;
    case TPage::Header:
      break;
  }
  return Controls();
}

void TAnalSetupForm::MarkEdited(TPage which) {
  // Loads done by the form itself must not flag a tab as edited.
  if (FLoading) return;
  PageControls(which).SetEdited(true);
  UpdateState();
}

bool TAnalSetupForm::Edited() const {
  // True when any of the three tabs is flagged.
  return Controls().Edited() || FMethodControls->Edited() || FInstrumentControls->Edited();
}

void TAnalSetupForm::SetEdited(bool on) {
  for (TPage p : {TPage::Header, TPage::Method, TPage::Instrument}) PageControls(p).SetEdited(on);
  UpdateState();
}

// Only tabs with no unapplied edits are reloaded, and the channel box follows the instrument tab's
// flag.
void TAnalSetupForm::LoadControls(int mode) {
  if (!FDoc) return;
  TFlagGuard guard(FLoading);
  // The form comes back to front after every message and file dialog: what the operator has
  // typed on a page and not yet applied stays.
  for (TPage p : {TPage::Header, TPage::Method, TPage::Instrument})
    if (!PageControls(p).Edited()) PageControls(p).Load(mode);
  if (!FInstrumentControls->Edited()) LoadChannelBox();
  // FLoading is false again before UpdateState runs.
  FLoading = false;
  UpdateState();
}

// Reloads one tab whether or not it is edited; the file buttons call it after changing that tab's
// record.
void TAnalSetupForm::ReloadPage(TPage which) {
  TFlagGuard guard(FLoading);
  PageControls(which).Load(lmFull);
  if (which == TPage::Instrument) LoadChannelBox();
  FLoading = false;
  UpdateState();
}

void TAnalSetupForm::StoreControls(int mode) {
  if (!FDoc) return;
  // All three tabs are stored in full, then the channel box, which writes only on change.
  for (TPage p : {TPage::Header, TPage::Method, TPage::Instrument}) PageControls(p).Store(mode);
  StoreChannelBox();
  UpdateState();
}

// When the channel list throws, the list is empty. A current name missing from the list is put
// first: with list {A, B} and current "C", the box holds C, A, B with C selected. An empty current
// name with no empty item leaves nothing selected (index -1).
void TAnalSetupForm::LoadChannelBox() {
  TVXObj& inst = FDoc->Instrument();
  std::vector<std::string> names;
  try {
    inst.GetValuesList(inst.Fields().IndexOf("ChannelName"), names);
  } catch (const std::exception&) {
    names.clear();  // no channels known: the box offers the name the instrument holds
  }
  const QString current = Q(Get(inst, TVXIObj::ChannelName));
  FChannel->clear();
  for (const std::string& n : names) FChannel->addItem(Q(n));
  if (!current.isEmpty() && FChannel->findText(current) < 0) FChannel->insertItem(0, current);
  FChannel->setCurrentIndex(FChannel->findText(current));
  FChannel->setEnabled(!inst.HasFlags(rfReadOnly));
  // Remembers what the box showed, so StoreChannelBox can tell whether the operator changed it.
  FLoadedChannel = FChannel->currentText();
}

void TAnalSetupForm::StoreChannelBox() {
  // An untouched box never rewrites the field, even when it shows nothing for a name the
  // instrument holds.
  if (FChannel->currentText() == FLoadedChannel) return;
  Set(FDoc->Instrument(), TVXIObj::ChannelName, ToRecordText(FChannel->currentText()));
  FLoadedChannel = FChannel->currentText();
}

void TAnalSetupForm::UpdateState() {
  if (!FDoc) {
    // With no document, only Cancel stays usable.
    for (QPushButton* b : findChildren<QPushButton*>())
      if (b->objectName() != QLatin1String("CancelButton")) b->setEnabled(false);
    return;
  }
  FApply->setEnabled(Edited());
  FFileBox->setVisible(NamedNoname(FDoc->FileName()));
  FParams->setVisible(!Services().Settings.UserMode);
  // Loading an instrument is blocked only in user mode when the instrument record is read-only.
  FLoadInstrument->setEnabled(!(Services().Settings.UserMode && FDoc->Instrument().HasFlags(rfReadOnly)));
}

// ------------------------------------------------------------------------------ accepting

bool TAnalSetupForm::TakeNewName() {
  const QString text = FFileName->text().trimmed();
  // Nothing to do when the document already has a real name or the box is empty.
  if (!NamedNoname(FDoc->FileName()) || text.isEmpty()) return true;
  std::string part = text.toStdString();
  // Any directory typed is dropped; the file always goes into the data directory. With DataDir
  // "/data", the text "sub/run1" gives "/data/" + ChangeFileExt("run1", ".VXF").
  if (const size_t slash = part.find_last_of("/\\"); slash != std::string::npos) part = part.substr(slash + 1);
  if (part.empty()) return true;
  std::string dir = ChromOptions().DataDir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  const std::string name = dir + ChangeFileExt(part, ".VXF");
  std::error_code ec;
  // A failed existence check sets `ec` and counts as "not there", so no question is asked.
  if (fs::exists(name, ec)) {
    const std::string question = std::string(Tr("File")) + " " + name + " " + std::string(Tr("Exists. Overwrite?"));
    // Any answer but Yes returns false before anything is stored, so Accept leaves the records
    // untouched.
    if (Ask(TPromptKind::Confirmation, question, TPromptButtons::YesNo) != prYes) {
      FPages->setCurrentIndex(int(TPage::Header));
      FFileName->setFocus();
      return false;
    }
  }
  FDoc->FileObj().SetFileName(name);
  return true;
}

void TAnalSetupForm::OpenTempFiles() {
  // Only a new document gets temp files; other modes return here.
  if (FDoc->Mode() != TDataFile::dmNew) return;
  TAcqTempFiles::Open(*FDoc, Get(FDoc->Instrument(), TVXIObj::ChannelName));
}

bool TAnalSetupForm::Accept() {
  if (!FDoc) return false;
  bool accepted = false;
  Guarded([this, &accepted] {
    if (!TakeNewName()) return;
    // The files of an earlier "&Apply" go first: binding may make the data lines anew.
    FDoc->TempFiles.reset();
    StoreControls(lmFull);
    // A missing bind callback counts as bound.
    const bool bound = !FBindChannel || FBindChannel(*FDoc);
    // The pages show what binding made of the records (an unknown channel name is cleared).
    LoadControls(lmFull);
    // On a failed binding the edited flags stay set and the temp files stay closed, so the
    // operator can correct the channel and try again.
    if (!bound) {
      Ask(TPromptKind::Error, Tr("No valid Instrument/Channel specified."));
      return;
    }
    OpenTempFiles();
    SetEdited(false);
    accepted = true;
  });
  // Runs whether or not Accept succeeded or threw, so the Apply button reflects the flags as they
  // now are.
  UpdateState();
  return accepted;
}

bool TAnalSetupForm::ApplyPendingFirst() {
  // Returns true to go on, false to stop. Nothing edited goes on; Yes goes on only if Accept
  // succeeds; No goes on without applying; Cancel stops.
  if (!Edited()) return true;
  const std::string question = std::string(Tr("Apply current setup changes")) + "?";
  const int answer = Ask(TPromptKind::Confirmation, question, TPromptButtons::YesNoCancel);
  if (answer == prYes) return Accept();
  return answer == prNo;
}

void TAnalSetupForm::Guarded(const std::function<void()>& action) {
  // Any std::exception becomes an error message and the form stays open; other exception types are
  // not caught here.
  try {
    action();
  } catch (const std::exception& e) {
    Ask(TPromptKind::Error, e.what());
  }
}

// ------------------------------------------------------------------------------ page buttons

namespace {

// Asks for a file through the application's dialogs; false when cancelled or there are none.
bool AskFile(bool save, const std::string& filter, const std::string& defaultExt, std::string& name,
             const std::string& initialDir = {}) {
  IDocumentWindows* w = Services().Windows;
  // No document-window service means no dialog, which is treated like a cancel.
  if (!w) return false;
  TFileDialogParams p;
  p.Filter = filter;
  p.DefaultExt = defaultExt;
  p.InitialDir = initialDir;
  // `name` goes in as the starting file and comes back as the chosen one.
  return save ? w->SaveFileDialog(p, name) : w->OpenFileDialog(p, name);
}

}  // namespace

void TAnalSetupForm::LoadMethodFrom() {
  Guarded([this] {
    std::string name = Get(FDoc->Method(), TVXMObj::MethodTemplate);
    if (!AskFile(false, "Template (*.VXT)|*.VXT|Data File (*.VXF)|*.VXF|Method (*.VXM)|*.VXM", {}, name)) return;
    // The loaded method replaces what the method tab showed, including unapplied typing there.
    FDoc->LoadMethod(name);
    ReloadPage(TPage::Method);
  });
}

void TAnalSetupForm::SaveMethodTo() {
  Guarded([this] {
    std::string name = Get(FDoc->Method(), TVXMObj::MethodFileName);
    if (!AskFile(true, "Method (*.VXM)|*.VXM", ".VXM", name)) return;
    // The file gets the method as the page shows it.
    FMethodControls->Store(lmFull);
    FDoc->SaveMethod(name);
    ReloadPage(TPage::Method);
  });
}

void TAnalSetupForm::ChooseCalibrationFile() {
  Guarded([this] {
    // The dialog starts at the calibration file the method names now.
    std::string name = Get(FDoc->Method(), TVXMObj::CalibrationFileName);
    if (!AskFile(false, "Data file (*.VXF)|*.VXF|Calibration file (*.VXC)|*.VXC", {}, name)) return;
    // What was typed on the page stays: it is stored before the page shows the record again.
    FMethodControls->Store(lmFull);
    FDoc->SetCalibrationFile(name);
    ReloadPage(TPage::Method);
  });
}

void TAnalSetupForm::LoadInstrumentFrom() {
  Guarded([this] {
    std::string name = Get(FDoc->Instrument(), TVXIObj::InstrumentTemplate);
    std::error_code ec;
    // The error_code overload turns a failing current_path into an empty starting directory
    // instead of an exception.
    const std::string here = fs::current_path(ec).string();
    if (!AskFile(false, "Template (*.VXT)|*.VXT|Data File (*.VXF)|*.VXF|Instrument (*.VXI)|*.VXI", {}, name, here))
      return;
    FDoc->LoadInstrument(name);
    ReloadPage(TPage::Instrument);
  });
}

void TAnalSetupForm::SaveInstrumentTo() {
  Guarded([this] {
    std::string name = Get(FDoc->Instrument(), TVXIObj::InstrumentFileName);
    if (!AskFile(true, "Instrument  (*.VXI)|*.VXI", ".VXI", name)) return;
    FInstrumentControls->Store(lmFull);
    // The channel choice is stored too, so the saved instrument file carries the channel shown on
    // the form.
    StoreChannelBox();
    FDoc->SaveInstrument(name);
    ReloadPage(TPage::Instrument);
  });
}

void TAnalSetupForm::BrowseDataLines() {
  Guarded([this] {
    // FDoc is checked after the question because the document can be destroyed while the dialog is
    // open, and VXObjDestroyed then nulls it.
    if (!ApplyPendingFirst() || !FDoc) return;
    Browse(*FDoc->Instrument().FindOrAddChild(UDLSID));
  });
}

// Unbinds both tabs, disables every button except Cancel, then lets the base form react.
void TAnalSetupForm::VXObjDestroyed() {
  // The document went away under the form: nothing is bound any more.
  FDoc = nullptr;
  FMethodControls->SetRecord(nullptr);
  FInstrumentControls->SetRecord(nullptr);
  UpdateState();
  TVXEditForm::VXObjDestroyed();
}

bool RunAnalSetup(TAcqData& doc, std::function<bool(TAcqData&)> bindChannel, QWidget* parent,
                  std::function<void(TAnalSetupForm&)> onShow) {
  TAnalSetupForm form(doc, std::move(bindChannel), parent);
  // A zero-delay timer runs onShow once exec's event loop has started. Both captures are
  // references, which stay valid because the form and onShow live until exec returns.
  if (onShow) QTimer::singleShot(0, &form, [&form, &onShow] { onShow(form); });
  // True only when OK was pressed and Accept succeeded.
  return form.exec() == QDialog::Accepted;
}

}  // namespace elx
