#pragma once
// The main window: the frame of every document window, with the menus, the tool bar, the status
// line and the once-a-second main tick.
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/DocumentOpeners.h"
#include "app/FileMenuHandler.h"
#include "app/MainTick.h"

class QMdiArea;
class QMenu;
class QAction;
class QMdiSubWindow;
class QToolBar;

namespace elx {

struct TOptions;
class TAppWindows;
class IDocumentWindow;

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  QMdiArea* ClientArea() const { return FArea; }
  // The menus the options show: "&Tools" when tools are allowed.
  void ApplyOptions(const TOptions& options);
  // Opens a file as the document kind of its extension; false when it could not be opened.
  bool OpenDocument(const QString& fileName);
  // Where the document windows register the kinds they open.
  TDocumentOpeners& Openers() { return FOpeners; }
  // The application notification sent to the main window: the forwarded codes go to the child
  // windows in order until one answers more than 0; 1 when that answer is 1, else 0 (handled by
  // default). Other codes: 0.
  int Notify(int code, const void* sender);
  TMainTick& MainTick() { return *FTick; }
  QTimer& MainTimer() { return FTimer; }  // the one-second tick (tests shorten it)
  // Opens the log window, or brings the open one forward.
  void ShowLogWindow();
  // The device work of every main tick (the module collection's timer work) and whether a device
  // detection runs; empty functions: none.
  void SetDeviceWork(std::function<void()> work, std::function<bool()> detecting) {
    FDeviceWork = std::move(work);
    FDetecting = std::move(detecting);
  }
  TFileMenuHandler& FileMenuHandler() { return *FFileHandler; }
  // The window is shown for the first time: the recent files are loaded and the first argument of
  // the command line (as argv) is opened.
  void Started(const std::vector<std::string>& commandLine);
  // The editors, browsers and dialogs the record framework opens, owned by this window.
  TAppWindows& Windows() { return *FWindows; }
  // Gives a command of a later part (shown disabled until then) its action; false when no such
  // command waits.
  bool SetCommand(const QString& caption, std::function<void()> run);
  // Gives the items of the application menu file their action: `run` gets the item's command.
  void SetApplicationCommands(std::function<void(const std::string& command)> run);
  // Shows a document window as a child window (freed when it closes) and activates it.
  QMdiSubWindow* AddChild(QWidget* child);
  // Makes them the ones the record framework uses (until this window goes).
  void InstallWindows();
  // Cut, copy or paste ("cut", "copy", "paste") to the focused control of the active child window,
  // or to the child itself when nothing there has focus; false when nobody took it.
  bool SendEditCommand(const char* command);
  // Which of cut, copy and paste are possible now (kCanCut, kCanCopy, kCanPaste).
  int ClipboardCommands() const;

  // The active child window when it shows a document stored in a file, else null.
  IDocumentWindow* ActiveDocumentWindow() const;
  // "&Save": the active document under its own name ("Save &As..." when it has none of its own
  // or was opened read-only). False when nothing was saved (no document window, cancelled,
  // failed: the operator was told, naming the file).
  bool FileSave();
  // "Save &As...": the active document under a name chosen in the save dialog.
  bool FileSaveAs();
  // Closes the child windows one after the other, each asking its own close question (a
  // document with changes asks whether to save them). False as soon as one stays open: the
  // windows after it are not asked and stay open too.
  bool CloseChildren();
  // The session of the desktop ends. With interaction allowed the child windows are closed as on
  // "E&xit"; false: the operator cancelled, the session's end is to be cancelled. Without
  // interaction nothing is asked and nothing is saved: the documents with unsaved changes are
  // named in the log.
  bool CommitData(bool interactionAllowed);
  QToolBar* ToolBar() const { return FToolBar; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* EditTarget() const;
  void BuildMenus();
  void SetUpFileHandler();
  void RenderRecentFiles(const TRecentMenu& menu);
  void BuildToolBar();
  void RefreshMenuState();
  void RebuildWindowMenu();
  void OnTick();
  void ShowAbout();
  // A command of a later version: shown, not yet enabled.
  QAction* Pending(QMenu* menu, const QString& caption);
  // A tool button that carries out a menu command: enabled with it, hidden while the command
  // waits for a later version.
  QAction* ToolButtonFor(QAction* command, int icon, const QString& hint);
  // The save dialog of "Save &As..." for the active document: its file's folder and name, the
  // entry of the document's kind selected.
  std::optional<std::string> RunSaveDialog(const std::string& proposed);

  QMdiArea* FArea = nullptr;
  QMenu* FFileMenu = nullptr;
  QAction* FRecentSeparator = nullptr;
  QList<QAction*> FRecentItems;
  QMenu* FApplicationMenu = nullptr;
  QMenu* FWindowMenu = nullptr;
  QMenu* FToolsMenu = nullptr;
  QAction* FClose = nullptr;
  QAction* FNewAcquisition = nullptr;
  QAction* FOpen = nullptr;
  QAction* FSave = nullptr;
  QAction* FSaveAs = nullptr;
  QAction* FOptions = nullptr;
  QAction* FCommandsButton = nullptr;
  QToolBar* FToolBar = nullptr;
  QList<QAction*> FArrange;  // cascade, tile, arrange icons, minimise all
  QTimer FTimer;
  bool FTickQueued = false;  // a tick waits in the event queue
  std::unique_ptr<TMainTick> FTick;
  std::function<void()> FDeviceWork;
  std::function<bool()> FDetecting;
  std::unique_ptr<TFileMenuHandler> FFileHandler;
  TDocumentOpeners FOpeners;
  std::unique_ptr<TAppWindows> FWindows;
  QList<QAction*> FEditActions, FEditButtons;
};

}  // namespace elx
