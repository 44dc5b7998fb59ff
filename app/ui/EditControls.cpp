/*
 * Builds and drives the rows of a generated record editor inside a container widget, binding each
 * control to a record field through its object name (field name plus "Edit") and a "fieldIndex"
 * property. The usual order is SetRecord, Build, ConnectBrowseHandlers, Load and FindButtons, and
 * Store writes the controls back later. Load saves each control's text in a property so that Store
 * can skip controls the operator left alone, and FLoading keeps text set by Load from counting as
 * an edit. File names are shown relative to the field's default directory or the document's
 * directory, and are widened again when stored.
 */
#include "app/ui/EditControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include "app/ui/FieldDialogs.h"
#include "app/ui/RecordText.h"
#include "core/DocumentWindows.h"
#include "core/FlagGuard.h"
#include "core/NumText.h"
#include "core/Services.h"
#include "core/VXFObj.h"
#include "core/VXObjFields.h"

namespace elx {

namespace {

// Pixel sizes of the rows: the grid's vertical spacing is kRowPitch minus kEditHeight, so with 22
// and 21 the rows sit 1 pixel apart.
constexpr int kRowPitch = 22, kEditWidth = 121, kEditHeight = 21, kButtonWidth = 75, kButtonHeight = 25;

QString Q(const std::string& s) { return FromRecordText(s); }

// These fields are edited through a dialog rather than typed: Build gives them a read-only box
// with a "..." button.
bool IsButtonField(const TVXObjFldDesc& d) {
  return d.HasOption(foFile) || d.HasOption(foFolder) || d.IsSet() || d.HasOption(foColor);
}

// Date, time and file-date fields also get a button editor, but they stay typeable unless the
// field is read-only.
bool IsDateField(const TVXObjFldDesc& d) {
  return d.HasOption(foDate) || d.HasOption(foTime) || d.HasOption(foFileDate);
}

bool IsIntegerKind(const TVXObjFldDesc& d) { return d.Kind() == TVXFieldKind::Integer; }

// Memos show line feeds; the records keep carriage return and line feed.
QString MemoText(const std::string& s) { return Q(s).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }
// Every CR LF is first turned into a bare line feed so that text which already holds CR LF does
// not get doubled carriage returns; then every line feed becomes CR LF. Example: "a\r\nb\nc"
// becomes "a\nb\nc" and then "a\r\nb\r\nc".
std::string FromMemo(const QString& s) {
  QString t = s;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return ToRecordText(t);
}

// Returns the directory part with its trailing slash, or empty when there is no slash: "d/x.vxc"
// gives "d/" and "x.vxc" gives "". Callers use its length to cut off the bare name.
std::string DirOf(const std::string& path) {
  const size_t p = path.find_last_of('/');
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

// Trailing slashes are dropped, but a lone "/" is kept so the root does not become empty.
std::string WithoutSlash(std::string d) {
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}

// Directories are compared without case and without trailing slashes, so "Cal/" matches "cal".
bool SameDir(const std::string& a, const std::string& b) { return UpperCase(WithoutSlash(a)) == UpperCase(WithoutSlash(b)); }

// Joins with exactly one slash between the parts; an empty dir returns the name unchanged.
std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The modal result is stored as a property so that FindButtons can recognize OK and Cancel by
// role, on hand-made forms as well.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int result) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setProperty(kModalResultProperty, result);
  b->setMinimumSize(kButtonWidth, kButtonHeight);
  return b;
}

// Holds a control's text as it was right after Load; Store compares the current text with it.
constexpr const char* kLoadedProperty = "loadedText";

}  // namespace

// ------------------------------------------------------------------------------ button editor

TButtonEdit::TButtonEdit(QWidget* parent) : QWidget(parent), FEdit(new QLineEdit(this)), FButton(new QToolButton(this)) {
  // The edit box takes all spare width, and the button keeps the edit height so the two line up in
  // a row.
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  row->addWidget(FEdit, 1);
  row->addWidget(FButton);
  FButton->setText(QStringLiteral("..."));
  FButton->setFixedHeight(kEditHeight);
  FEdit->setMinimumHeight(kEditHeight);
  // Focus given to the composite goes to the edit box, so label buddies and tab order reach the
  // text.
  setFocusProxy(FEdit);
  // Without an OnBrowse handler the button does nothing; ConnectBrowseHandlers assigns one for
  // each field.
  connect(FButton, &QToolButton::clicked, this, [this] {
    if (OnBrowse) OnBrowse();
  });
  connect(FEdit, &QLineEdit::textEdited, this, &TButtonEdit::Edited);
}

// ------------------------------------------------------------------------------ binding

TRecordControls::TRecordControls(QWidget* container) : QObject(container), FContainer(container) {}

// The document directory comes from the root document's file name. It is the base for relative
// file names when a field has no default directory. A null record, or a record without a root,
// leaves it empty.
void TRecordControls::SetRecord(TVXObj* rec) {
  FRecord = rec;
  FDocumentDir.clear();
  if (rec)
    if (TVXFObj* root = rec->Root()) FDocumentDir = DirOf(root->FileName());
}

void TRecordControls::Build(bool withParams) {
  // Away with the rows of a previous record.
  if (QLayout* old = FContainer->layout()) {
    // Deleting the direct child widgets before the old layout removes the previous rows' controls,
    // labels and buttons. Deleting the layout alone would leave those widgets in place.
    for (QWidget* w : FContainer->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
    delete old;
  }
  auto* outer = new QVBoxLayout(FContainer);
  auto* rows = new QGridLayout;
  rows->setHorizontalSpacing(8);
  rows->setVerticalSpacing(kRowPitch - kEditHeight);
  rows->setColumnStretch(1, 1);
  outer->addLayout(rows);
  // Without a record only the empty layouts are set up, and no OK or Cancel buttons are created.
  if (!FRecord) return;
  TVXObj& rec = *FRecord;
  // In user mode, fields marked foNoDialog and fields whose name ends in an underscore get no row.
  const bool userMode = Services().Settings.UserMode;
  TVXObjFields& fields = rec.Fields();
  int row = 0;
  for (const TVXObjFldDesc* d : rec.Desc().EditFields()) {
    if (d->HasOption(foAction)) continue;
    if (userMode && (d->HasOption(foNoDialog) || (!d->Name().empty() && d->Name().back() == '_'))) continue;
    const int index = fields.IndexOf(d->Name());
    // A descriptor that has no matching field in this record gets no row.
    if (index < 0) continue;
    QWidget* control = nullptr;
    // The control kind is chosen in this order and the first match wins: for example, a field that
    // is an enum and also has foFile gets a combo box.
    if (d->IsBoolean()) {
      control = new QCheckBox(FContainer);
    } else if (d->IsEnum() || d->HasOption(foSource)) {
      auto* box = new QComboBox(FContainer);
      box->setEditable(false);
      control = box;
    } else if (d->HasOption(foMultiLine)) {
      auto* memo = new QPlainTextEdit(FContainer);
      memo->setTabChangesFocus(true);
      // The height fits three lines of text plus both frames and a small margin.
      memo->setFixedHeight(3 * memo->fontMetrics().lineSpacing() + 2 * memo->frameWidth() + 8);
      control = memo;
    } else if (IsButtonField(*d)) {
      auto* be = new TButtonEdit(FContainer);
      // Typing is blocked, so the value changes only through the browse dialog.
      be->SetReadOnly(true);
      control = be;
    } else if (IsDateField(*d)) {
      auto* be = new TButtonEdit(FContainer);
      if (d->HasOption(foReadOnly)) be->SetReadOnly(true);
      control = be;
    } else {
      auto* edit = new QLineEdit(FContainer);
      edit->setMinimumHeight(kEditHeight);
      if (d->HasOption(foReadOnly)) edit->setReadOnly(true);
      if (d->HasOption(foPassword)) edit->setEchoMode(QLineEdit::Password);
      // Integers: a sign or digit, then up to ten digits.
      if (IsIntegerKind(*d) && d->EditMask() == "#9999999999;0; ")
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+0-9][0-9]{0,10}")), edit));
      control = edit;
    }
    // Load, Store and ConnectBrowseHandlers find the field again through the object name and the
    // fieldIndex property.
    control->setObjectName(Q(d->Name() + "Edit"));
    control->setProperty("fieldIndex", index);
    control->setMinimumWidth(kEditWidth);
    // A field without foEdit is shown but disabled.
    if (!d->HasOption(foEdit)) control->setEnabled(false);
    auto* label = new QLabel(Q(d->Caption()), FContainer);
    // With the buddy set, the caption's ampersand accelerator moves focus to the control.
    label->setBuddy(control);
    rows->addWidget(label, row, 0);
    rows->addWidget(control, row, 1);
    Watch(control);
    ++row;
  }
  outer->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  FOk = MakeButton(FContainer, "OKBtn", tr("&OK"), mrOK);
  FOk->setDefault(true);
  FCancel = MakeButton(FContainer, "CancelBtn", tr("&Cancel"), mrCancel);
  buttons->addWidget(FOk);
  buttons->addWidget(FCancel);
  // The Parameters button exists only when it is asked for and the type has child tags; otherwise
  // the pointer stays null.
  FParams = nullptr;
  if (withParams && rec.Desc().ChildTagCount() > 0) {
    FParams = MakeButton(FContainer, "ParamsBtn", tr("&Parameters"), mrNone);
    buttons->addWidget(FParams);
  }
  outer->addLayout(buttons);
}

// Takes the first OK and the first Cancel found by their modal-result property, and the Parameters
// button by its object name. This works for containers filled by Build and for forms laid out by
// hand with the same conventions.
void TRecordControls::FindButtons() {
  FOk = FCancel = FParams = nullptr;
  for (QPushButton* b : FContainer->findChildren<QPushButton*>()) {
    const QVariant r = b->property(kModalResultProperty);
    if (r.isValid() && r.toInt() == mrOK && !FOk) FOk = b;
    else if (r.isValid() && r.toInt() == mrCancel && !FCancel) FCancel = b;
    if (b->objectName() == QLatin1String("ParamsBtn")) FParams = b;
  }
}

// Only a plain Return or Enter with no modifiers clicks OK, and only while OK exists and is
// enabled. Returning true keeps the key from reaching the control.
bool TRecordControls::ClickOkOnEnter(QEvent* e) {
  if (e->type() != QEvent::KeyPress) return false;
  auto* k = static_cast<QKeyEvent*>(e);
  if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) || k->modifiers() != Qt::NoModifier) return false;
  if (!FOk || !FOk->isEnabled()) return false;
  FOk->click();
  return true;
}

// Each kind of control sets the edited mark from its change signal, except while FLoading is set
// during Load.
void TRecordControls::Watch(QWidget* control) {
  auto mark = [this] {
    if (!FLoading) FEdited = true;
  };
  if (auto* e = qobject_cast<QLineEdit*>(control)) connect(e, &QLineEdit::textChanged, this, mark);
  else if (auto* b = qobject_cast<TButtonEdit*>(control)) connect(b->Edit(), &QLineEdit::textChanged, this, mark);
  else if (auto* c = qobject_cast<QComboBox*>(control)) connect(c, &QComboBox::currentTextChanged, this, mark);
  else if (auto* k = qobject_cast<QCheckBox*>(control)) connect(k, &QCheckBox::toggled, this, mark);
  else if (auto* m = qobject_cast<QPlainTextEdit*>(control)) connect(m, &QPlainTextEdit::textChanged, this, mark);
}

// A field's own default directory takes precedence over the document's directory.
std::string TRecordControls::FileBase(TVXObjField& f) const {
  const std::string& dir = f.Descriptor().DefDir();
  return dir.empty() ? FDocumentDir : dir;
}

// An empty field shows empty text. Otherwise the full name is shown relative to the base
// directory, and the default extension is passed along.
QString TRecordControls::ShownFileName(TVXObjField& f) {
  if (f.GetAsString().empty()) return {};
  const std::string full = f.GetFullFileName();
  return Q(RelativeFileName(full, FileBase(f), f.Descriptor().DefaultExt()));
}

// Text that still equals the shown form is not stored, so a name displayed in relative form never
// replaces the stored one. Empty text clears the field.
void TRecordControls::StoreFileName(TVXObjField& f, const QString& text) {
  if (text == ShownFileName(f)) return;
  const std::string t = ToRecordText(text);
  if (t.empty()) {
    f.SetAsString({});
    return;
  }
  const TVXObjFldDesc& d = f.Descriptor();
  const std::string ext = d.DefaultExt();
  // When the field has a default directory and the typed name has either no directory or that same
  // directory, the name is stored relative to the default directory. Example: default dir "cal"
  // and text "CAL/a.vxc" give the bare name "a.vxc", which is joined back to "cal/a.vxc" and then
  // made relative.
  if (!d.DefDir().empty()) {
    const std::string dir = DirOf(t);
    if (dir.empty() || SameDir(dir, d.DefDir())) {
      const std::string bare = t.substr(dir.size());
      f.SetAsString(RelativeFileName(Join(d.DefDir(), bare), d.DefDir(), ext));
      return;
    }
  }
  // Any other name is widened against the base directory and stored through SetText.
  f.SetText(FullFileName(t, FileBase(f), ext));
}

// The handlers capture the field by pointer, so they have to be connected again after the record
// changes or the rows are rebuilt. Controls whose fieldIndex is missing or out of range are
// skipped.
void TRecordControls::ConnectBrowseHandlers() {
  if (!FRecord) return;
  TVXObjFields& fields = FRecord->Fields();
  for (TButtonEdit* be : FContainer->findChildren<TButtonEdit*>()) {
    const QVariant index = be->property("fieldIndex");
    if (!index.isValid() || index.toInt() < 0 || index.toInt() >= fields.Count()) continue;
    TVXObjField* f = &fields.Field(index.toInt());
    const TVXObjFldDesc& d = f->Descriptor();
    if (d.HasOption(foFile)) be->OnBrowse = [this, f, be] { BrowseFile(*f, *be); };
    else if (d.HasOption(foFolder)) be->OnBrowse = [this, f, be] { BrowseFolder(*f, *be); };
    else if (d.HasOption(foColor)) be->OnBrowse = [this, be] { BrowseColor(*be); };
    else if (d.IsSet()) be->OnBrowse = [this, f, be] { BrowseSet(*f, *be); };
    else if (IsDateField(d)) be->OnBrowse = [this, f, be] { BrowseDate(*f, *be); };
  }
}

// The browse starts at the typed name. A name without a directory starts in the base directory,
// and a name without an extension gets the default extension appended as is. Example: base "/d"
// and text "a.vxc" give "/d/a.vxc".
void TRecordControls::BrowseFile(TVXObjField& f, TButtonEdit& editor) {
  const std::string text = ToRecordText(editor.text());
  std::string dir = DirOf(text);
  std::string name = text.substr(dir.size());
  const std::string ext = f.Descriptor().DefaultExt();
  if (dir.empty()) dir = FileBase(f);
  if (!name.empty() && std::filesystem::path(name).extension().empty()) name += ext;
  std::string chosen = Join(dir, name);
  // Cancelling the dialog leaves the editor untouched; a chosen name is shown in relative form,
  // the same way Load shows it.
  if (!f.BrowseFileNameFrom(chosen)) return;
  editor.setText(Q(RelativeFileName(chosen, FileBase(f), ext)));
}

void TRecordControls::BrowseFolder(TVXObjField& f, TButtonEdit& editor) {
  std::string folder = ToRecordText(editor.text());
  if (!f.BrowseFolderFrom(folder)) return;
  editor.setText(Q(folder));
}

void TRecordControls::BrowseColor(TButtonEdit& editor) {
  IDocumentWindows* w = Services().Windows;
  if (!w) return;
  const QString text = editor.text().trimmed();
  // An empty box starts the dialog at 0, and the chosen color is written back as a decimal number.
  uint32_t color = text.isEmpty() ? 0 : uint32_t(StrToInt64(text.toStdString()));
  if (!w->ColorDialog(color)) return;
  editor.setText(QString::number(color));
}

void TRecordControls::BrowseSet(TVXObjField& f, TButtonEdit& editor) {
  IDocumentWindows* w = Services().Windows;
  if (!w) return;
  const QString text = editor.text().trimmed();
  // The set value is a bit mask shown as a decimal number; an empty box starts with no bits set.
  int64_t value = text.isEmpty() ? 0 : StrToInt64(text.toStdString());
  if (!w->SetDialog(f.Descriptor().Caption(), f.Descriptor().DisplayNames(), value)) return;
  editor.setText(QString::number(value));
}

// Returns one comparable text per control kind. Check boxes read "True" or "False", which is the
// same form Store writes.
QString TRecordControls::ControlText(QWidget* w) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* be = qobject_cast<TButtonEdit*>(w)) return be->text();
  if (auto* box = qobject_cast<QComboBox*>(w)) return box->currentText();
  if (auto* check = qobject_cast<QCheckBox*>(w)) return check->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
  if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) return memo->toPlainText();
  return {};
}

void TRecordControls::BrowseDate(TVXObjField& f, TButtonEdit& editor) {
  const TVXObjFldDesc& d = f.Descriptor();
  const bool fileDate = d.HasOption(foFileDate);
  QString text = editor.text();
  // A file-date field asks for both a date and a time.
  if (!EditDateDialog(FContainer, Q(d.Caption()), fileDate || d.HasOption(foDate), fileDate || d.HasOption(foTime), text))
    return;
  editor.setText(text);
}

// lmFull fills every kind of control and sets the title. Without it, combo boxes, check boxes and
// memos keep their contents, and button editors other than file and color ones keep their text.
// lmFilesOnly limits loading to file and color fields.
void TRecordControls::Load(int mode) {
  if (!FRecord) return;
  TVXObj& rec = *FRecord;
  const bool full = (mode & lmFull) != 0, filesOnly = (mode & lmFilesOnly) != 0;
  // Only a top-level container gets a title: the record caption, then the document directory in
  // parentheses, then the bare file name.
  if (full && FContainer->isWindow()) {
    std::string file = rec.FileName();
    const size_t p = file.find_last_of('/');
    if (p != std::string::npos) file = file.substr(p + 1);
    FContainer->setWindowTitle(Q(rec.Desc().Caption() + " (" + FDocumentDir + ") " + file));
  }
  const bool readOnly = rec.HasFlags(rfReadOnly);
  // FLoading is guarded for the rest of the method, so the text changes below, which Watch sees,
  // do not set the edited mark.
  TFlagGuard guard(FLoading);
  TVXObjFields& fields = rec.Fields();
  for (int i = 0; i < fields.Count(); ++i) {
    TVXObjField& f = fields.Field(i);
    const TVXObjFldDesc& d = f.Descriptor();
    // Fields are found by control name, so a hand-made form only has to follow the naming.
    QWidget* w = FContainer->findChild<QWidget*>(Q(d.Name() + "Edit"));
    if (!w) continue;
    const bool fileOrColor = d.HasOption(foFile) || d.HasOption(foColor);
    if (filesOnly && !fileOrColor) continue;
    w->setToolTip(Q(d.Hint()));
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      e->setText(d.HasOption(foFile) ? ShownFileName(f) : Q(f.GetText()));
      if (readOnly) e->setReadOnly(true);
    } else if (auto* be = qobject_cast<TButtonEdit*>(w)) {
      if (d.HasOption(foFile)) be->setText(ShownFileName(f));
      else if (d.HasOption(foColor) || full) be->setText(Q(f.GetText()));
      // A read-only record disables the browse button as well as typing.
      if (readOnly) be->SetReadOnly(true), be->Button()->setEnabled(false);
    } else if (auto* box = qobject_cast<QComboBox*>(w)) {
      if (!full) continue;
      std::vector<std::string> items;
      if (d.HasOption(foSource)) {
        rec.GetValuesList(i, items);
      } else {
        // Each value as the field shows it: the display name in user mode, else the raw name.
        for (const std::string& v : d.ValueNames()) items.push_back(d.ValueToDisplay(v));
      }
      box->clear();
      for (const std::string& s : items) box->addItem(Q(s));
      // When the value is not in the list, findText returns -1 and no item is selected.
      box->setCurrentIndex(box->findText(Q(f.GetText())));
      if (readOnly) box->setEnabled(false);
    } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
      if (!full) continue;
      check->setChecked(f.GetAsString() == "True");
      if (readOnly) check->setEnabled(false);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
      if (!full) continue;
      memo->setPlainText(MemoText(f.GetText()));
      if (readOnly) memo->setEnabled(false);
    }
    // The text is taken after filling, so it matches exactly what the control shows; Store skips
    // the control while its text still equals this.
    w->setProperty(kLoadedProperty, ControlText(w));
  }
  FEdited = false;
}

// Walks every descendant whose name ends in "Edit" and matches a field of the record.
void TRecordControls::Store(int mode) {
  if (!FRecord) return;
  TVXObj& rec = *FRecord;
  const bool filesOnly = (mode & lmFilesOnly) != 0;
  // UpdateUnlock runs on both the normal path and the exception path; after unlocking, the
  // exception is passed on to the caller.
  rec.UpdateLock();
  try {
    TVXObjFields& fields = rec.Fields();
    for (QWidget* w : FContainer->findChildren<QWidget*>()) {
      const QString name = w->objectName();
      // A control named only "Edit" would give an empty field name, so it is skipped.
      if (!name.endsWith(QLatin1String("Edit")) || name.size() <= 4) continue;
      TVXObjField* f = fields.Find(ToRecordText(name.left(name.size() - 4)));
      if (!f) continue;
      const TVXObjFldDesc& d = f->Descriptor();
      const bool file = d.HasOption(foFile), color = d.HasOption(foColor);
      if (filesOnly && !file && !color) continue;
      // What the operator left alone is not stored again: a rounded display would change the value.
      const QVariant loaded = w->property(kLoadedProperty);
      if (loaded.isValid() && loaded.toString() == ControlText(w)) continue;
      if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // A line edit whose parent is a button editor is skipped here; the editor itself is
        // handled in the next branch.
        if (qobject_cast<TButtonEdit*>(w->parentWidget())) continue;  // the box inside a button editor
        if (file) StoreFileName(*f, e->text());
        else f->SetText(ToRecordText(e->text()));
      } else if (auto* be = qobject_cast<TButtonEdit*>(w)) {
        if (file) StoreFileName(*f, be->text());
        else if (color) f->SetAsString(ToRecordText(be->text()));
        else f->SetText(ToRecordText(be->text()));
      } else if (auto* box = qobject_cast<QComboBox*>(w)) {
        f->SetText(ToRecordText(box->currentText()));
      } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
        f->SetText(FromMemo(memo->toPlainText()));
      } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
        f->SetAsString(check->isChecked() ? "True" : "False");
      }
    }
    // Storing accepts a new record by clearing its new state.
    if (rec.HasState(osNew)) rec.SetState(osNew, false);
  } catch (...) {
    rec.UpdateUnlock();
    throw;
  }
  rec.UpdateUnlock();
  FEdited = false;
  // Listeners are told only after the unlock: the main window first, then the record's users.
  if (IDocumentWindows* w = Services().Windows) w->MainNotify(vxnAccepted, &rec);
  rec.UsersNotify(vxnAccepted, &rec);
}

}  // namespace elx
