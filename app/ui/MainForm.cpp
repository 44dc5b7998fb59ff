#include "app/ui/MainForm.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSessionManager>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include "app/AppMenuFile.h"
#include "app/Environment.h"
#include "app/Options.h"
#include "app/ui/AppWindows.h"
#include "app/ui/ChildNotify.h"
#include "app/ui/DocumentWindow.h"
#include "app/ui/LogWindow.h"
#include "app/ui/SetupDialogs.h"
#include "app/ui/TextWindow.h"
#include "app/ui/UsrTreeForm.h"
#include "core/DocumentOps.h"
#include "core/NumText.h"
#include "core/OpenFilesTree.h"
#include "core/VXObjDesc.h"
#include "app/Timers.h"
#include "core/Services.h"

namespace elx {

namespace {
constexpr const char* kCaption = "Elutrix v0.79";
constexpr int kMainTickMs = 1000;
}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(kCaption);
  FArea = new QMdiArea(this);
  FArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(FArea);
  FWindows = std::make_unique<TAppWindows>(this);
  SetUpFileHandler();
  BuildMenus();
  BuildToolBar();
  statusBar()->showMessage(tr("Ready"));
  connect(FArea, &QMdiArea::subWindowActivated, this, [this] { RefreshMenuState(); });
  // The clipboard buttons follow the focus and the clipboard.
  connect(qApp, &QApplication::focusChanged, this, [this] { RefreshMenuState(); });
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { RefreshMenuState(); });
  RefreshMenuState();
#ifndef QT_NO_SESSIONMANAGER
  // The end of the desktop session asks as "E&xit" does; a cancelled question cancels the end.
  connect(
      qApp, &QGuiApplication::commitDataRequest, this,
      [this](QSessionManager& manager) {
        const bool interaction = manager.allowsInteraction();
        const bool ended = CommitData(interaction);
        if (!interaction) return;
        manager.release();
        if (!ended) manager.cancel();
      },
      Qt::DirectConnection);
#endif

  TMainTick::THooks hooks;
  hooks.DeviceTimerWork = [this] {
    if (FDeviceWork) FDeviceWork();
  };
  hooks.DetectionRunning = [this] { return FDetecting && FDetecting(); };
  FTick = std::make_unique<TMainTick>(std::move(hooks), Timers());
  FTimer.setInterval(kMainTickMs);
  // The tick runs from the event loop, not inside the timer's handler: Qt fires no timer again
  // while its handler runs, so one box or wait inside a tick would hold every later tick (the
  // device work, the reconnection to the driver, the runs of other windows). A tick that comes
  // while another waits runs nested, as the periodic handlers with their re-entry flags expect;
  // ticks that could not run yet are one, not a queue.
  connect(&FTimer, &QTimer::timeout, this, [this] {
    if (FTickQueued) return;
    FTickQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          FTickQueued = false;
          OnTick();
        },
        Qt::QueuedConnection);
  });
  FTimer.start();
}

TMainForm::~TMainForm() {
  // Children closing from here on must not touch the menus, which go first; nor must the focus
  // leaving the window as it goes (it may still be shown).
  disconnect(FArea, nullptr, this, nullptr);
  disconnect(qApp, nullptr, this, nullptr);
  disconnect(QApplication::clipboard(), nullptr, this, nullptr);
  FTimer.stop();
  FTick->SetClosing(true);
  if (Services().Windows == FWindows.get()) Services().Windows = nullptr;
}

void TMainForm::InstallWindows() { Services().Windows = FWindows.get(); }

void TMainForm::ShowLogWindow() {
  // One log window: a second request brings it forward.
  for (QMdiSubWindow* open : FArea->subWindowList())
    if (qobject_cast<TLogWindow*>(open->widget())) return FArea->setActiveSubWindow(open);
  QMdiSubWindow* w = FArea->addSubWindow(new TLogWindow);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->resize(700, 300);
  w->show();
}

bool TMainForm::SendEditCommand(const char* command) {
  QWidget* target = EditTarget();
  if (!target) return false;
  const int index = target->metaObject()->indexOfMethod(QMetaObject::normalizedSignature((std::string(command) + "()").c_str()));
  if (index < 0) return false;
  return QMetaObject::invokeMethod(target, command);
}

namespace {

// The open dialog's filter, one entry per kind of file.
const char* const kOpenFilter =
    "Vexnet File (*.VXF);;Raw Data (*.DAT);;All Files (*);;Raw ASCII Data  (*.TXT);;Vexnet ASCII File (*.ASC);;"
    "Dovra AAA (*.G *.B);;Template (*.VXT);;Sequence (*.VXS);;Program (*.AAP);;Sequence Program (*.USP);;"
    "Dovra AAA (*.HEA);;Calibration File (*.VXC);;Delimited Text (*.CSV *.TSV);;AIA Chromatogram (*.CDF)";

}  // namespace

void TMainForm::SetUpFileHandler() {
  FFileHandler = std::make_unique<TFileMenuHandler>();
  TFileMenuHandler& h = *FFileHandler;
  h.SetIniFileName("Options.ini");
  h.SetMaxList(4);
  h.SetFileMenu(true);
  h.SetMoveToTop(true);
  h.SetParamCountLook(1);
  h.SetLoadNewOnStart(false);
  h.SetAddShortcut(true);
  h.OnOpen = [this](std::string& name) { return OpenDocument(QString::fromStdString(name)); };
  h.OpenDialog.MultiSelect = true;
  h.OpenDialog.Execute = [this] {
    std::vector<std::string> names;
    for (const QString& f : QFileDialog::getOpenFileNames(this, tr("Open"), QString(), kOpenFilter))
      names.push_back(f.toStdString());
    return names;
  };
  h.OnMenuChanged = [this](const TRecentMenu& menu) { RenderRecentFiles(menu); };
  // Saving is done by the active document window, under the name of its document.
  h.OnBeforeSave = [this](bool, std::string& name) {
    IDocumentWindow* doc = ActiveDocumentWindow();
    if (!doc) return false;
    name = doc->DocumentFileName();
    return true;
  };
  h.OnSave = [this](std::string& name) {
    IDocumentWindow* doc = ActiveDocumentWindow();
    if (!doc) return false;
    try {
      doc->SaveDocument(name);
    } catch (const std::exception& e) {
      Ask(TPromptKind::Error, FileErrorText(name, e.what()));
      return false;
    }
    statusBar()->showMessage(tr("Saved %1").arg(QString::fromStdString(name)), 5000);
    return true;
  };
  h.SaveDialog = [this](const std::string& proposed) { return RunSaveDialog(proposed); };
}

IDocumentWindow* TMainForm::ActiveDocumentWindow() const {
  QMdiSubWindow* sub = FArea->activeSubWindow();
  return sub ? dynamic_cast<IDocumentWindow*>(sub->widget()) : nullptr;
}

std::optional<std::string> TMainForm::RunSaveDialog(const std::string& proposed) {
  IDocumentWindow* doc = ActiveDocumentWindow();
  if (!doc) return std::nullopt;
  std::string name = proposed;
  const size_t slash = name.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  // A new document's made-up name is not offered: only its folder.
  if (IsUnnamedFile(name.substr(slash == std::string::npos ? 0 : slash + 1))) name = dir;
  const std::string filter = doc->SaveFilter();
  std::string ext;
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && (slash == std::string::npos || dot > slash))
    ext = name.substr(dot);
  TFileDialogParams p{.Title = "Save As", .Filter = filter, .InitialDir = dir, .DefaultExt = {}};
  // The kind of the document's own file is offered first; a name typed without an extension gets
  // that kind's (the first entry's for a new document).
  p.DefaultExt = !ext.empty() && UpperCase(filter).find("*" + UpperCase(ext)) != std::string::npos ? ext : FilterDefaultExt(filter);
  if (!FWindows->SaveFileDialog(p, name)) return std::nullopt;
  return name;
}

bool TMainForm::FileSave() {
  IDocumentWindow* doc = ActiveDocumentWindow();
  if (!doc) return false;
  if (doc->DocumentNeedsName()) return FileSaveAs();
  return FFileHandler->FileSave();
}

bool TMainForm::FileSaveAs() {
  if (!ActiveDocumentWindow()) return false;
  return FFileHandler->FileSaveAs();
}

bool TMainForm::CloseChildren() {
  for (QMdiSubWindow* w : FArea->subWindowList()) {
    QPointer<QMdiSubWindow> alive(w);  // closing one window may take others along
    if (alive && !alive->close()) return false;
  }
  return true;
}

bool TMainForm::CommitData(bool interactionAllowed) {
  if (interactionAllowed) return CloseChildren();
  for (QMdiSubWindow* w : FArea->subWindowList())
    if (auto* doc = dynamic_cast<IDocumentWindow*>(w->widget()); doc && doc->DocumentModified())
      LogLine("The session ended without asking: the changes of " + doc->DocumentFileName() + " are not saved");
  return true;
}

void TMainForm::RenderRecentFiles(const TRecentMenu& menu) {
  if (!FRecentSeparator) return;  // the menu is not built yet
  for (QAction* a : FRecentItems) {
    FFileMenu->removeAction(a);
    a->deleteLater();
  }
  FRecentItems.clear();
  FRecentSeparator->setVisible(menu.SeparatorVisible);
  for (const TRecentMenuItem& item : menu.Items) {
    // The caption carries its own shortcut mark ("&1") and doubles the name's own "&".
    QAction* a = FFileMenu->addAction(QString::fromStdString(item.Caption));
    if (item.Shortcut) a->setShortcut(QKeySequence(Qt::ALT | Qt::Key(QChar(item.Shortcut).unicode())));
    const int index = item.Index;
    connect(a, &QAction::triggered, this, [this, index] { FFileHandler->OpenRecent(index); });
    FRecentItems << a;
  }
}

void TMainForm::Started(const std::vector<std::string>& commandLine) { FFileHandler->OwnerShow(commandLine); }

void TMainForm::closeEvent(QCloseEvent* event) {
  // Every child window asks its own question first; the program ends only when all agreed.
  if (CloseChildren() && FFileHandler->OwnerCloseQuery())
    event->accept();
  else
    event->ignore();
}

QAction* TMainForm::Pending(QMenu* menu, const QString& caption) {
  QAction* a = menu->addAction(caption);
  a->setEnabled(false);
  a->setProperty("pending", true);
  return a;
}

bool TMainForm::SetCommand(const QString& caption, std::function<void()> run) {
  for (QAction* a : findChildren<QAction*>()) {
    if (!a->property("pending").toBool() || a->text() != caption) continue;
    a->setProperty("pending", false);
    a->setEnabled(true);
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return true;
  }
  return false;
}

void TMainForm::SetApplicationCommands(std::function<void(const std::string& command)> run) {
  auto shared = std::make_shared<std::function<void(const std::string&)>>(std::move(run));
  for (QAction* a : FApplicationMenu->actions()) {
    const QVariant command = a->property("appCommand");
    if (!command.isValid() || !a->property("pending").toBool()) continue;
    a->setProperty("pending", false);
    a->setEnabled(true);
    connect(a, &QAction::triggered, this, [shared, command = command.toByteArray().toStdString()] { (*shared)(command); });
  }
}

QMdiSubWindow* TMainForm::AddChild(QWidget* child) {
  QMdiSubWindow* w = FArea->addSubWindow(child);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->resize(child->size());
  w->show();
  FArea->setActiveSubWindow(w);
  return w;
}

void TMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();

  FFileMenu = bar->addMenu(tr("&File"));
  FNewAcquisition = Pending(FFileMenu, tr("New Acquisition"));
  QMenu* fileNew = FFileMenu->addMenu(tr("&New"));
  Pending(fileNew, tr("Calibration"));
  FOpen = FFileMenu->addAction(tr("&Open"), this, [this] { FFileHandler->FileOpen(); });
  FClose = FFileMenu->addAction(tr("&Close"), this, [this] { FArea->closeActiveSubWindow(); });
  FSave = FFileMenu->addAction(tr("&Save"), this, [this] { FileSave(); });
  FSave->setShortcuts(QKeySequence::Save);
  FSaveAs = FFileMenu->addAction(tr("Save &As..."), this, [this] { FileSaveAs(); });
  // Platforms without a key of their own for it get the usual one.
  FSaveAs->setShortcuts(QKeySequence::SaveAs);
  if (FSaveAs->shortcuts().isEmpty()) FSaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  FFileMenu->addSeparator();
  FFileMenu->addAction(tr("E&xit"), this, &QWidget::close);
  // The recent files follow, after a separator of their own.
  FRecentSeparator = FFileMenu->addSeparator();
  RenderRecentFiles(FFileHandler->RecentMenu());

  // The application menu: its fixed item, then the items of the application menu file.
  FApplicationMenu = bar->addMenu(tr("&Application"));
  Pending(FApplicationMenu, tr("Amino Acid Analyser"));
  for (const TAppMenuItem& item : ReadAppMenuFile())
    Pending(FApplicationMenu, QString::fromStdString(item.Caption))
        ->setProperty("appCommand", QByteArray::fromStdString(item.Command));

  QMenu* edit = bar->addMenu(tr("&Edit"));
  FEditActions = {
      edit->addAction(tr("Cu&t"), this, [this] { SendEditCommand("cut"); }),
      edit->addAction(tr("&Copy"), this, [this] { SendEditCommand("copy"); }),
      edit->addAction(tr("&Paste"), this, [this] { SendEditCommand("paste"); }),
  };

  QMenu* setup = bar->addMenu(tr("&Setup"));
  Pending(setup, tr("&Export/Import"));
  FOptions = Pending(setup, tr("&Options"));
  setup->addAction(tr("&Directories"), this, [this] { TDirectoriesDialog(this).exec(); });
  QMenu* devices = setup->addMenu(tr("&Devices"));
  Pending(devices, tr("&Autodetect"));
  Pending(devices, tr("&Browse"));
  for (const QString& c : {tr("&Channels"), tr("&AA Programs"), tr("&Scripts"), tr("Se&quence Programs")})
    Pending(setup, c);
  setup->addAction(tr("Log setup"), this, [this] { TLogSetupDialog(this).exec(); });
  for (const QString& c : {tr("e-mail"), tr("Alarm")}) Pending(setup, c);

  // Shown only when the options allow the tools.
  FToolsMenu = bar->addMenu(tr("&Tools"));
  FToolsMenu->menuAction()->setVisible(false);
  FToolsMenu->addAction(tr("Log Window"), this, [this] { ShowLogWindow(); });
  FToolsMenu->addAction(tr("VXRoot"), this, [this] {
    // A new tree of the open files, owned by its window.
    auto* form = new TVXObjUsrTreeForm;
    form->SetTree(TVXObjUsrTree::CreateTree());
    QMdiSubWindow* w = FArea->addSubWindow(form);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->resize(820, 420);
    w->show();
  });
  Pending(FToolsMenu, tr("Vexnet DynAddr Server"));
  FToolsMenu->addAction(tr("&Environmental vars"), this, [this] {
    QStringList lines;
    for (const std::string& v : EnvironmentList()) lines << QString::fromStdString(v);
    QMdiSubWindow* w = FArea->addSubWindow(new TTextWindow(tr("Environmental Variables"), lines.join('\n')));
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->resize(600, 400);
    w->show();
  });

  FWindowMenu = bar->addMenu(tr("&Window"));
  connect(FWindowMenu, &QMenu::aboutToShow, this, &TMainForm::RebuildWindowMenu);
  RebuildWindowMenu();

  QMenu* help = bar->addMenu(tr("&Help"));
  help->addAction(tr("&About"), this, &TMainForm::ShowAbout);

  for (QMenu* m : {FFileMenu, edit, setup, FWindowMenu})
    connect(m, &QMenu::aboutToShow, this, [this] { RefreshMenuState(); });
}

QAction* TMainForm::ToolButtonFor(QAction* command, int icon, const QString& hint) {
  QAction* a = FToolBar->addAction(style()->standardIcon(QStyle::StandardPixmap(icon)), hint);
  a->setStatusTip(hint);
  connect(a, &QAction::triggered, command, [command] { command->trigger(); });
  auto follow = [a, command] {
    a->setVisible(!command->property("pending").toBool());
    a->setEnabled(command->isEnabled());
  };
  connect(command, &QAction::changed, a, follow);
  follow();
  return a;
}

void TMainForm::BuildToolBar() {
  FToolBar = addToolBar(tr("Tools"));
  QToolBar* tools = FToolBar;
  tools->setObjectName("MainToolBar");
  tools->setMovable(false);
  QStyle* s = style();
  ToolButtonFor(FNewAcquisition, QStyle::SP_FileIcon, tr("New Chromatogram"));
  ToolButtonFor(FOpen, QStyle::SP_DialogOpenButton, tr("Open Chromatogram"));
  ToolButtonFor(FSave, QStyle::SP_DialogSaveButton, tr("Save Chromatogram"));
  tools->addSeparator();
  const char* commands[] = {"cut", "copy", "paste"};
  const QStyle::StandardPixmap icons[] = {QStyle::SP_DialogDiscardButton, QStyle::SP_FileDialogContentsView,
                                          QStyle::SP_FileDialogDetailedView};
  const QString hints[] = {tr("Cut"), tr("Copy"), tr("Paste")};
  for (int i = 0; i < 3; ++i) {
    const char* command = commands[i];
    QAction* a = tools->addAction(s->standardIcon(icons[i]), hints[i], this, [this, command] { SendEditCommand(command); });
    a->setStatusTip(hints[i]);
    FEditButtons << a;
  }
  tools->addSeparator();
  // The active chromatogram window pops up its command menu.
  FCommandsButton = tools->addAction(s->standardIcon(QStyle::SP_FileDialogInfoView), tr("Chromatogram related commands"),
                                     this, [this] {
                                       QMdiSubWindow* sub = FArea->activeSubWindow();
                                       QPointer<QWidget> child = sub ? sub->widget() : nullptr;
                                       QMetaObject::invokeMethod(this, [child] {
                                         if (auto* c = dynamic_cast<IChildNotify*>(child.data()); c && c->HasCommandMenu())
                                           c->Notify(kOpenCommandMenu, nullptr);
                                       }, Qt::QueuedConnection);
                                     });
  FCommandsButton->setStatusTip(FCommandsButton->text());
  ToolButtonFor(FOptions, QStyle::SP_ComputerIcon, tr("Setup"));
}

void TMainForm::RebuildWindowMenu() {
  FWindowMenu->clear();
  FArrange = {
      FWindowMenu->addAction(tr("&Cascade"), FArea, &QMdiArea::cascadeSubWindows),
      FWindowMenu->addAction(tr("&Tile"), FArea, &QMdiArea::tileSubWindows),
      FWindowMenu->addAction(tr("&Arrange Icons"), FArea, &QMdiArea::tileSubWindows),
      FWindowMenu->addAction(tr("&Minimize All"), this,
                             [this] {
                               const auto windows = FArea->subWindowList();
                               for (auto it = windows.rbegin(); it != windows.rend(); ++it) (*it)->showMinimized();
                             }),
  };
  const auto windows = FArea->subWindowList();
  if (!windows.isEmpty()) FWindowMenu->addSeparator();
  for (QMdiSubWindow* w : windows) {
    // A window's title is shown as it is: "&" stays a character, not a shortcut mark.
    QString title = w->windowTitle();
    QAction* a = FWindowMenu->addAction(title.replace("&", "&&"), this, [this, w] { FArea->setActiveSubWindow(w); });
    a->setCheckable(true);
    a->setChecked(w == FArea->activeSubWindow());
  }
  RefreshMenuState();
}

void TMainForm::RefreshMenuState() {
  const bool anyChild = !FArea->subWindowList().isEmpty();
  FClose->setEnabled(anyChild);
  for (QAction* a : FArrange) a->setEnabled(anyChild);
  const int possible = ClipboardCommands();
  for (int i = 0; i < FEditActions.size(); ++i) FEditActions[i]->setEnabled((possible & (1 << i)) != 0);
  for (int i = 0; i < FEditButtons.size(); ++i) FEditButtons[i]->setEnabled((possible & (1 << i)) != 0);
  // Saving acts on the active document window (and leaves the keys to any other window).
  const bool document = ActiveDocumentWindow() != nullptr;
  FSave->setEnabled(document);
  FSaveAs->setEnabled(document);
  QMdiSubWindow* sub = FArea->activeSubWindow();
  auto* child = sub ? dynamic_cast<IChildNotify*>(sub->widget()) : nullptr;
  if (FCommandsButton) FCommandsButton->setEnabled(child && child->HasCommandMenu());
}

QWidget* TMainForm::EditTarget() const {
  QMdiSubWindow* sub = FArea->activeSubWindow();
  if (!sub) return nullptr;
  // The focused control of the active child (the one that gets focus back when the menu closes),
  // else the child itself.
  QWidget* target = QApplication::focusWidget();
  if ((!target || !sub->isAncestorOf(target)) && sub->widget()) target = sub->widget()->focusWidget();
  if (!target || !sub->isAncestorOf(target)) target = sub->widget();
  return target;
}

int TMainForm::ClipboardCommands() const {
  QWidget* target = EditTarget();
  if (!target) return 0;
  // An edit box: cut and copy a selection, paste text.
  bool selection = false, readOnly = false, edit = true;
  if (auto* line = qobject_cast<QLineEdit*>(target)) selection = line->hasSelectedText(), readOnly = line->isReadOnly();
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) selection = plain->textCursor().hasSelection(), readOnly = plain->isReadOnly();
  else if (auto* rich = qobject_cast<QTextEdit*>(target)) selection = rich->textCursor().hasSelection(), readOnly = rich->isReadOnly();
  else edit = false;
  if (edit) {
    const bool text = !QApplication::clipboard()->text().isEmpty();
    return (selection ? (readOnly ? 0 : kCanCut) | kCanCopy : 0) | (text && !readOnly ? kCanPaste : 0);
  }
  // Any other child says itself what it can do.
  QMdiSubWindow* sub = FArea->activeSubWindow();
  if (auto* child = dynamic_cast<IChildNotify*>(sub->widget())) return child->Notify(kClipboardCommands, nullptr) & 7;
  return 0;
}

void TMainForm::OnTick() {
  try {
    FTick->Tick();
  } catch (const std::exception& e) {
    Ask(TPromptKind::Error, e.what());  // the error box goes to the log too
  }
}

void TMainForm::ApplyOptions(const TOptions& options) {
  FToolsMenu->menuAction()->setVisible(options.ToolsAllowed);
}

bool TMainForm::OpenDocument(const QString& fileName) {
  const std::string name = fileName.toStdString();
  if (FOpeners.CanOpen(name)) return FOpeners.Open(name, TOpenMode::Normal);  // a failure was told, naming the file
  // The document windows come with their own kinds; until one takes the file, it is reported.
  const std::string text = "No window opens this kind of file yet: " + name;
  LogLine("ERR: " + text);
  statusBar()->showMessage(QString::fromStdString(text));
  return false;
}

int TMainForm::Notify(int code, const void* sender) {
  if (std::find(std::begin(kForwardedCodes), std::end(kForwardedCodes), code) == std::end(kForwardedCodes)) return 0;
  for (QMdiSubWindow* w : FArea->subWindowList()) {
    auto* child = dynamic_cast<IChildNotify*>(w->widget());
    if (!child) continue;
    const int answer = child->Notify(code, sender);
    if (answer > 0) return answer == 1 ? 1 : 0;
  }
  return 0;
}

void TMainForm::ShowAbout() {
  QMessageBox::about(this, tr("About Elutrix"),
                     tr("<b>Elutrix</b><br>Version 0.79<br><br>Chromatography data station."));
}

}  // namespace elx
