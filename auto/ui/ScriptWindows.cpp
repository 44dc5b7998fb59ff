/*
 * Keeps at most one script window, held in a QPointer that reads null once the window is deleted,
 * and one paint window created on first use. Each host from NewHost registers the GRAPH unit with
 * that paint window and takes the active channel as its context. An application-menu command goes
 * to the open script window, or else to a host that lives only for the duration of the call.
 * InstallScriptWindows wires this into the main window: the Scripts command, the application
 * commands, and a close filter that stops scripts and lets the script window refuse the close.
 */
#include "auto/ui/ScriptWindows.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/ui/MainForm.h"
#include "auto/VXScript.h"
#include "auto/ui/GraphUnit.h"
#include "auto/ui/PaintForm.h"
#include "auto/ui/ScriptForm.h"
#include "core/Services.h"
#include "net/Channels.h"

namespace elx {

namespace {

// When the main window is asked to close: the script window asks its save question first (and
// may keep the main window open); a running script is stopped, so that a script that loops
// cannot keep the program from ending.
class TCloseWatch : public QObject {
 public:
  TCloseWatch(TScriptWindows& windows, QObject* parent) : QObject(parent), FWindows(windows) {}

 protected:
  // When no script was running, the script window or its MDI frame is closed first. A refused
  // close (the save question cancelled) ignores the main window's Close event, so it stays open.
  // When a script was running, it is only stopped and the close goes on.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
    TScriptForm* form = FWindows.ScriptWindow();
    // Running is read before StopScripts, which may change it.
    const bool running = form && form->Host().Running();
    FWindows.StopScripts();
    if (form && !running) {
      auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
      if (!(sub ? sub->close() : form->close())) {
        event->ignore();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  TScriptWindows& FWindows;
};

}  // namespace

TChannel* ScriptsActiveChannel(const TChannels* channels) {
  return channels && channels->Count() > 0 ? &channels->GetChannel(0) : nullptr;
}

// A final backslash becomes "/" and a missing separator is added. "C:\Data\" and "C:\Data" both
// give "C:\Data/Scripts/", and an empty dir gives "Scripts/".
std::string ScriptsDirOf(std::string dataDir) {
  if (!dataDir.empty() && dataDir.back() == '\\') dataDir.back() = '/';
  if (!dataDir.empty() && dataDir.back() != '/') dataDir += '/';
  return dataDir + "Scripts/";
}

TScriptWindows::TScriptWindows(TScriptWindowsSetup setup, QObject* parent) : QObject(parent), FSetup(std::move(setup)) {}

TScriptWindows::~TScriptWindows() = default;

TScriptForm* TScriptWindows::ScriptWindow() const { return FScriptWindow; }

TPaintForm& TScriptWindows::PaintWindow() {
  if (!FPaintWindow) FPaintWindow = std::make_unique<TPaintForm>();
  return *FPaintWindow;
}

std::unique_ptr<TVXScript> TScriptWindows::NewHost() {
  // Without a ScriptsDir function the host gets an empty folder.
  auto host = std::make_unique<TVXScript>(FSetup.ScriptsDir ? FSetup.ScriptsDir() : std::string());
  // GRAPH receives a function rather than the window, so PaintWindow, and with it the window's
  // creation, runs only when that function is called.
  host->AddUnitRegistrar([this](pas::TPasEngine& engine) {
    RegisterGraphUnit(engine, [this]() -> TPaintForm& { return PaintWindow(); });
  });
  host->SetContext(FSetup.ActiveChannel ? FSetup.ActiveChannel() : nullptr);
  return host;
}

TScriptForm& TScriptWindows::ShowScriptWindow() {
  if (FScriptWindow) {
    // The context is set again on each call, so a reopened window follows the currently active
    // channel.
    FScriptWindow->Host().SetContext(FSetup.ActiveChannel ? FSetup.ActiveChannel() : nullptr);
    auto* sub = qobject_cast<QMdiSubWindow*>(FScriptWindow->parentWidget());
    if (sub && sub->mdiArea()) {
      sub->mdiArea()->setActiveSubWindow(sub);
    } else {
      FScriptWindow->show();
      FScriptWindow->raise();
      FScriptWindow->activateWindow();
    }
    return *FScriptWindow;
  }
  auto* form = new TScriptForm(NewHost());
  FScriptWindow = form;
  if (FSetup.AddChild) {
    FSetup.AddChild(form);
  } else {
    // Without a main window to take it, the form deletes itself on close, and FScriptWindow then
    // reads null.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
  }
  return *form;
}

void TScriptWindows::RunCommand(const std::string& commandLine) {
  if (FScriptWindow) {
    FScriptWindow->ExecuteCommand(QString::fromStdString(commandLine));
    return;
  }
  // One menu command at a time: another one while it runs is not started.
  if (FCommandHost) {
    LogLine("Script command not started while another runs: " + commandLine);
    return;
  }
  std::unique_ptr<TVXScript> host = NewHost();
  FCommandHost = host.get();
  // forget is declared after host, so it is destroyed first: FCommandHost is cleared on every way
  // out, exceptions included, before the host goes.
  struct TForget {
    TVXScript*& Host;
    ~TForget() { Host = nullptr; }
  } forget{FCommandHost};
  host->RunCommand(commandLine);
}

void TScriptWindows::StopScripts() {
  if (FScriptWindow && FScriptWindow->Host().Running()) FScriptWindow->Host().Stop();
  // FCommandHost is non-null only while a menu command's RunCommand is running.
  if (FCommandHost) FCommandHost->Stop();
}

TScriptWindows& InstallScriptWindows(TMainForm& main, std::function<std::string()> scriptsDir,
                                     std::function<TChannel*()> activeChannel) {
  TScriptWindowsSetup setup;
  setup.ScriptsDir = std::move(scriptsDir);
  setup.ActiveChannel = std::move(activeChannel);
  setup.AddChild = [&main](QWidget* child) { main.AddChild(child); };
  // Parented to the main window, so these windows are deleted with it; the AddChild capture of
  // `main` relies on that.
  auto* windows = new TScriptWindows(std::move(setup), &main);
  // The close watch belongs to the windows object and goes with it.
  main.installEventFilter(new TCloseWatch(*windows, windows));
  main.SetCommand(QObject::tr("&Scripts"), [windows] { windows->ShowScriptWindow(); });
  main.SetApplicationCommands([windows](const std::string& command) { windows->RunCommand(command); });
  return *windows;
}

}  // namespace elx
