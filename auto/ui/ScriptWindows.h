#pragma once
// The script windows of the application: the one script window, the paint window of the GRAPH
// unit, and the commands of the main window that run scripts.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

namespace elx {

class TChannel;
class TChannels;
class TMainForm;
class TPaintForm;
class TScriptForm;
class TVXScript;

struct TScriptWindowsSetup {
  // The folder of the script files (ends with "/"), asked for each new host.
  std::function<std::string()> ScriptsDir;
  // The channel whose devices the scripts address (null: none).
  std::function<TChannel*()> ActiveChannel;
  // Shows a new window as a child of the main window (empty: a window of its own).
  std::function<void(QWidget*)> AddChild;
};

class TScriptWindows : public QObject {
  Q_OBJECT

 public:
  explicit TScriptWindows(TScriptWindowsSetup setup, QObject* parent = nullptr);
  ~TScriptWindows() override;

  // The paint window, created on first use and kept until this object goes.
  TPaintForm& PaintWindow();
  // A host for the scripts directory, with GRAPH and the active channel as its context.
  std::unique_ptr<TVXScript> NewHost();

  // The open script window, or null.
  TScriptForm* ScriptWindow() const;
  // Opens the script window, or brings the open one forward; its host's context becomes the
  // active channel.
  TScriptForm& ShowScriptWindow();
  // A command of the "&Application" menu: into the open script window's command box as by
  // Enter, else run by a host of its own that goes when the script ends.
  void RunCommand(const std::string& commandLine);
  // Ends every script that runs (the main window closes).
  void StopScripts();

 private:
  TScriptWindowsSetup FSetup;
  std::unique_ptr<TPaintForm> FPaintWindow;
  QPointer<TScriptForm> FScriptWindow;
  TVXScript* FCommandHost = nullptr;  // the host of a running menu command
};

// The channel whose devices the scripts address: the first channel of the collection; none when
// there is none.
TChannel* ScriptsActiveChannel(const TChannels* channels);

// The data directory's "Scripts/" folder.
std::string ScriptsDirOf(std::string dataDir);

// Gives the main window's "&Scripts" command and the items of the application menu file their
// actions, with the scripts of `ActiveChannel`. The windows live as long as the main window.
TScriptWindows& InstallScriptWindows(TMainForm& main, std::function<std::string()> scriptsDir,
                                     std::function<TChannel*()> activeChannel);

}  // namespace elx
