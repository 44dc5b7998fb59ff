/*
 * Builds the script window: an editor above a read-only log, an editable command box over both,
 * and a menu bar whose actions also carry the window's shortcuts. The file commands pass through
 * AskToSave before they replace the editor's text, and LoadFile and WriteFile convert between
 * editor text and file bytes with FromRecordText and ToRecordText. RunScript gives the editor's
 * text and the command box's text to the owned host and disables the run commands for the run. If
 * the run fails, it logs the error when the host sent no message and moves the cursor to the
 * error's position. Enter and space in the command box reach ExecuteCommand and LoadNamedScript
 * through the event filter, and a close asked for during a run stops the host and closes later
 * through FCloseWhenStopped.
 */
#include "auto/ui/ScriptForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/ui/RecordText.h"
#include "core/SafeFile.h"
#include "core/Services.h"

namespace fs = std::filesystem;

namespace elx {

namespace {

constexpr const char* kSaveQuestion = "File is not saved, save now?";
// A script file larger than this is no script.
constexpr std::uintmax_t kMaxScriptFileSize = 16u << 20;

// The size is passed explicitly, so the view's bytes need no terminating zero.
QString Utf8(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
// toStdString gives UTF-8, so std::filesystem and ifstream receive the path as UTF-8 bytes.
std::string Path(const QString& fileName) { return fileName.toStdString(); }

// Fills `bytes` with the whole file. It answers false when the size cannot be read, the file is
// over the limit, it cannot be opened, or the read sets badbit. A file of exactly 16u << 20 =
// 16,777,216 bytes still passes, and one byte more fails. An empty file answers true with empty
// bytes.
bool ReadScriptFile(const std::string& path, std::string& bytes) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || size > kMaxScriptFileSize) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Only badbit counts as a failure; reaching the end of the file is the normal way the copy
  // stops.
  return !in.bad();
}

}  // namespace

const QString TScriptForm::kInitialText = QStringLiteral("Program IFSTest;\nBegin\nEnd.");

TScriptForm::TScriptForm(std::unique_ptr<TVXScript> host, QWidget* parent) : QWidget(parent), FHost(std::move(host)) {
  setWindowTitle(QStringLiteral("Demo"));
  setObjectName(QStringLiteral("ScriptForm"));

  FEditor = new QPlainTextEdit;
  FEditor->setObjectName(QStringLiteral("Editor"));
  FEditor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
  FLog = new QPlainTextEdit;
  FLog->setObjectName(QStringLiteral("Log"));
  FLog->setReadOnly(true);
  FLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FCommand = new QComboBox;
  FCommand->setObjectName(QStringLiteral("CommandBox"));
  FCommand->setEditable(true);
  // NoInsert keeps Enter from adding the typed text to the list; AddToHistory adds only commands
  // whose script loaded.
  FCommand->setInsertPolicy(QComboBox::NoInsert);
  // The filter on the line edit lets eventFilter see Enter and space before the combo box handles
  // them.
  FCommand->lineEdit()->installEventFilter(this);

  // The widgets were made without parents; the splitter and layout reparent them, so the form owns
  // and deletes them.
  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(FEditor);
  split->addWidget(FLog);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(FCommand);
  layout->addWidget(split, 1);
  layout->setMenuBar(BuildMenus());

  // Each host message raises FMessages, which RunScript compares to tell whether a run reported
  // anything, and goes to the log after FromRecordText.
  FHost->SetMessageCallback([this](std::string_view line) {
    ++FMessages;
    AppendLog(FromRecordText(std::string(line)));
  });
  // SetText clears the modified flag, so the initial text raises no save question.
  SetText(kInitialText);
  RefreshCommands();
  resize(640, 480);
}

// The callback captures this; clearing it here means the host, destroyed right after this body,
// holds no callback into the form.
TScriptForm::~TScriptForm() { FHost->SetMessageCallback({}); }

// Each action is also added to the form itself: Command finds actions there by caption, and their
// shortcuts work over the window's children.
QMenuBar* TScriptForm::BuildMenus() {
  auto* bar = new QMenuBar(this);
  auto add = [this](QMenu* menu, const QString& caption, auto slot, const QKeySequence& key = {}) {
    QAction* a = menu->addAction(caption, this, slot);
    a->setShortcut(key);
    // The keys work wherever the focus is in this window.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
    return a;
  };
  QMenu* file = bar->addMenu(tr("Script &File"));
  add(file, tr("&New"), [this] { NewScript(); });
  add(file, tr("&Open"), [this] { OpenScript(); }, QKeySequence(Qt::CTRL | Qt::Key_O));
  add(file, tr("&Save"), [this] { SaveScript(); }, QKeySequence(Qt::CTRL | Qt::Key_S));
  add(file, tr("Save &as"), [this] { SaveScriptAs(); });
  file->addSeparator();
  add(file, tr("E&xit"), [this] { CloseWindow(); });
  QMenu* script = bar->addMenu(tr("&Script"));
  // FRunCommands gathers what RefreshCommands disables during a run; Stop is kept apart because it
  // is enabled just then.
  FRunCommands = {
      add(script, tr("&Run"), [this] { RunScript(); }, QKeySequence(Qt::Key_F9)),
  };
  FStop = add(script, tr("&Stop"), [this] { StopScript(); }, QKeySequence(Qt::CTRL | Qt::Key_F2));
  script->addSeparator();
  // Cleanup belongs to the run commands, so it is offered only while no script runs.
  FRunCommands << add(script, tr("Run &Procedure"), [this] { RunScript(TScriptRunKind::Procedure); })
                << add(script, tr("Run with &Variables"), [this] { RunScript(TScriptRunKind::WithVariables); })
                << add(script, tr("Run with &Class"), [this] { RunScript(TScriptRunKind::WithClass); })
                << add(script, tr("Cleanup"), [this] { CleanupScript(); });
  return bar;
}

void TScriptForm::CloseWindow() {
  // As a child of the main window the frame closes, which asks this window first.
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  sub ? sub->close() : close();
}

// The action's text includes the ampersand, so the caption must be given as "&Run", not "Run"; the
// first match wins.
QAction* TScriptForm::Command(const QString& caption) const {
  for (QAction* a : actions())
    if (a->text() == caption) return a;
  return nullptr;
}

void TScriptForm::RefreshCommands() {
  const bool running = FHost->Running();
  for (QAction* a : FRunCommands) a->setEnabled(!running);
  FStop->setEnabled(running);
}

// Clearing the modified flag makes the new text count as saved, so AskToSave does not ask about
// it.
void TScriptForm::SetText(const QString& text) {
  FEditor->setPlainText(text);
  FEditor->document()->setModified(false);
}

void TScriptForm::AppendLog(const QString& line) { FLog->appendPlainText(line); }

// Unchanged text goes on without a question. Yes goes on only if the save succeeded, so a
// cancelled Save as also stops. No goes on, and Cancel or any other answer stops.
bool TScriptForm::AskToSave() {
  if (!FEditor->document()->isModified()) return true;
  switch (Ask(TPromptKind::Confirmation, kSaveQuestion, TPromptButtons::YesNoCancel)) {
    case prYes: return SaveScript();
    case prNo: return true;
    default: return false;
  }
}

bool TScriptForm::NewScript() {
  if (!AskToSave()) return false;
  SetText(kInitialText);
  FLog->clear();
  // With no file name, the next Save goes through Save as.
  FFileName.clear();
  return true;
}

bool TScriptForm::OpenScript() {
  if (!AskToSave()) return false;
  std::error_code ignored;
  // The folder is created so the dialog can start in it; if that fails, the dialog opens anyway.
  fs::create_directories(FHost->ScriptsDir(), ignored);
  QString name;
  if (OpenDialog) {
    name = OpenDialog();
  } else {
    name = QFileDialog::getOpenFileName(this, tr("Open"), Utf8(FHost->ScriptsDir()), tr("IFS Files (*.ifs *.IFS)"));
  }
  if (name.isEmpty()) return false;
  if (!LoadFile(name)) return false;
  // The box shows the file's name without its last suffix, e.g. "Test" for ".../Test.ifs".
  FCommand->setEditText(QFileInfo(name).completeBaseName());
  return true;
}

// A failed read leaves the editor, file name and log unchanged and shows an error naming the path.
bool TScriptForm::LoadFile(const QString& fileName) {
  std::string bytes;
  if (!ReadScriptFile(Path(fileName), bytes)) {
    Ask(TPromptKind::Error, "Cannot read " + Path(fileName));
    return false;
  }
  SetText(FromRecordText(bytes));
  FFileName = fileName;
  FLog->clear();
  return true;
}

bool TScriptForm::SaveScript() {
  // A script that was never saved has no name yet, so saving goes through Save as.
  if (FFileName.isEmpty()) return SaveScriptAs();
  return WriteFile(FFileName);
}

bool TScriptForm::SaveScriptAs() {
  QString name;
  if (SaveDialog) {
    name = SaveDialog();
  } else {
    QFileDialog dialog(this, tr("Save as"), Utf8(FHost->ScriptsDir()), tr("ifs Files (*.ifs)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("ifs"));
    // The current file is preselected, so saving again proposes the same name.
    if (!FFileName.isEmpty()) dialog.selectFile(FFileName);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) name = dialog.selectedFiles().first();
  }
  if (name.isEmpty()) return false;
  // A name without a suffix gets ".ifs": "Test" becomes "Test.ifs", while "Test.txt" stays as it
  // is.
  if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".ifs");
  if (!WriteFile(name)) return false;
  // The name is taken only after the write succeeded.
  FFileName = name;
  return true;
}

// Any std::exception from SaveStreamSafely is shown and answered with false, and the editor then
// stays marked modified.
bool TScriptForm::WriteFile(const QString& fileName) {
  const std::string bytes = ToRecordText(FEditor->toPlainText());
  try {
    SaveStreamSafely(Path(fileName), [&bytes](TVXStream& out) { out.Write(bytes.data(), bytes.size()); });
  } catch (const std::exception& e) {
    Ask(TPromptKind::Error, e.what());
    return false;
  }
  FEditor->document()->setModified(false);
  return true;
}

void TScriptForm::RunScript(TScriptRunKind kind) {
  if (FHost->Running()) return;
  FLog->clear();
  // Both texts are converted before the menus change, with the same record-text conversion that
  // file saving uses.
  const std::string text = ToRecordText(FEditor->toPlainText());
  const std::string commandLine = ToRecordText(FCommand->currentText());
  // The menus show that a script runs until it ends.
  for (QAction* a : FRunCommands) a->setEnabled(false);
  FStop->setEnabled(true);
  // Units are found beside the script's file first.
  std::vector<std::string> unitFolders;
  // The folder is absolute and ends with "/"; a script with no file name gets an empty list.
  if (!FFileName.isEmpty()) unitFolders.push_back(QFileInfo(FFileName).absolutePath().toStdString() + "/");
  FHost->SetUnitFolders(std::move(unitFolders));
  // FMessages rises only in the host's callback, so an unchanged count after the run means the
  // host logged nothing.
  const int linesBefore = FMessages;
  const bool ok = FHost->RunText(text, commandLine, kind);
  // RunText has returned, so the commands follow the host's Running state again.
  RefreshCommands();
  // A script that does not compile never runs and the host says nothing: its error is shown here.
  if (!ok && FMessages == linesBefore && FHost->Error().Failed()) AppendLog(FromRecordText(FHost->ErrorMessage()));
  if (!ok) ShowErrorPosition();
  // closeEvent sets this flag when a close was asked for during the run.
  if (FCloseWhenStopped) {
    FCloseWhenStopped = false;
    // Closed as the operator asked, once the run has left this window's stack.
    QTimer::singleShot(0, this, [this] { CloseWindow(); });
  }
}

// The error's line and column are 1-based. A line past the end leaves the cursor alone, and the
// column is clamped into the line. For a 10-character line (block length 11 with its separator),
// column 0 goes to offset 0 and column 50 goes to offset 10, the line's end.
void TScriptForm::ShowErrorPosition() {
  const pas::TPasErrorInfo& error = FHost->Error();
  if (!error.Failed() || error.Pos.Line < 1) return;
  const QTextBlock block = FEditor->document()->findBlockByNumber(error.Pos.Line - 1);
  if (!block.isValid()) return;
  QTextCursor c(block);
  c.setPosition(block.position() + std::clamp(error.Pos.Col - 1, 0, block.length() - 1));
  FEditor->setTextCursor(c);
  FEditor->setFocus();
}

void TScriptForm::StopScript() {
  // Stop is sent only during a run, and Cleanup (below) only while idle.
  if (FHost->Running()) FHost->Stop();
}

void TScriptForm::CleanupScript() {
  if (!FHost->Running()) FHost->Cleanup();
}

// The first space-separated word of the trimmed text goes to the host's ScriptFileName; for "Test
// 1 2" the host is asked for "Test". The result counts only if it names an existing regular file.
QString TScriptForm::ScriptFileOf(const QString& commandText) const {
  const QString first = commandText.trimmed().section(QLatin1Char(' '), 0, 0);
  if (first.isEmpty()) return {};
  const QString file = Utf8(FHost->ScriptFileName(first.toStdString()));
  return QFileInfo(file).isFile() ? file : QString();
}

bool TScriptForm::LoadNamedScript(const QString& text) {
  const QString file = ScriptFileOf(text);
  // When no file is found, LoadFile is not called, so the editor stays as it is and no error is
  // shown.
  return !file.isEmpty() && LoadFile(file);
}

void TScriptForm::AddToHistory(const QString& text) {
  // Exact, case-sensitive duplicates are skipped. Adding the first item to an empty box makes it
  // current and replaces the edit text, so the typed text is put back.
  if (FCommand->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0) return;
  const QString typed = FCommand->currentText();
  FCommand->addItem(text);
  FCommand->setEditText(typed);
}

void TScriptForm::ExecuteCommand(const QString& text) {
  if (FHost->Running()) return;
  // The text goes into the box first, because RunScript reads the box as the command line; a first
  // word that names no file is only logged.
  FCommand->setEditText(text);
  if (!LoadNamedScript(text)) {
    AppendLog(QStringLiteral("Unrecognized command: ") + text);
    return;
  }
  AddToHistory(text.trimmed());
  RunScript();
}

// Enter is consumed so the combo box does not act on it. Space passes on, so it is still typed
// after the named script has loaded.
bool TScriptForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FCommand->lineEdit() && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      ExecuteCommand(FCommand->currentText());
      return true;
    }
    // The named script shows while its parameters are typed.
    if (key->key() == Qt::Key_Space && !FHost->Running()) LoadNamedScript(FCommand->currentText());
  }
  return QWidget::eventFilter(watched, event);
}

void TScriptForm::closeEvent(QCloseEvent* event) {
  if (FHost->Running()) {
    // The run ends at its next statement; the window closes after it.
    FHost->Stop();
    FCloseWhenStopped = true;
    event->ignore();
    return;
  }
  // AskToSave refuses the close when the question is cancelled or the save fails.
  if (AskToSave())
    event->accept();
  else
    event->ignore();
}

}  // namespace elx
