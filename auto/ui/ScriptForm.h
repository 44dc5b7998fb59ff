#pragma once
// The script window ("Demo"): an editor for a script, the log of the script host, and a command
// box that loads and runs scripts by name.
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "auto/VXScript.h"

class QAction;
class QComboBox;
class QMenuBar;
class QPlainTextEdit;

namespace elx {

class TScriptForm : public QWidget {
  Q_OBJECT

 public:
  // The text of a new script.
  static const QString kInitialText;

  // `host` runs the scripts (owned): its messages go to the log pane.
  explicit TScriptForm(std::unique_ptr<TVXScript> host, QWidget* parent = nullptr);
  ~TScriptForm() override;

  TVXScript& Host() const { return *FHost; }
  QPlainTextEdit* Editor() const { return FEditor; }
  QPlainTextEdit* Log() const { return FLog; }
  QComboBox* CommandBox() const { return FCommand; }
  // The file the editor holds ("" for a new script).
  const QString& FileName() const { return FFileName; }
  // The window's command of that caption ("&Run", "&Stop", ...), or null.
  QAction* Command(const QString& caption) const;

  // The file dialogs (tests replace them): the chosen file, "" when cancelled.
  std::function<QString()> OpenDialog;
  std::function<QString()> SaveDialog;

  // The commands of the menus. The file commands answer false when the operator cancelled
  // or the file could not be read or written.
  bool NewScript();
  bool OpenScript();
  bool SaveScript();
  bool SaveScriptAs();
  // Runs the editor's text with the command box's text as command line; ignored while a
  // script runs.
  void RunScript(TScriptRunKind kind = TScriptRunKind::Main);
  void StopScript();
  void CleanupScript();

  // The command box: Enter loads the script its first word names and runs it with the whole
  // text as command line; the space bar only loads it.
  void ExecuteCommand(const QString& text);
  bool LoadNamedScript(const QString& text);

  // Reads a script file (Windows-1252 text) into the editor; the log is cleared.
  bool LoadFile(const QString& fileName);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QMenuBar* BuildMenus();
  void CloseWindow();
  // The save question when the editor changed: true to go on, false when cancelled.
  bool AskToSave();
  bool WriteFile(const QString& fileName);
  void SetText(const QString& text);
  void AppendLog(const QString& line);
  void ShowErrorPosition();
  void RefreshCommands();
  QString ScriptFileOf(const QString& commandText) const;
  void AddToHistory(const QString& text);

  std::unique_ptr<TVXScript> FHost;
  QPlainTextEdit* FEditor = nullptr;
  QPlainTextEdit* FLog = nullptr;
  QComboBox* FCommand = nullptr;
  QString FFileName;
  QList<QAction*> FRunCommands;  // disabled while a script runs
  QAction* FStop = nullptr;
  bool FCloseWhenStopped = false;
  int FMessages = 0;  // the host's messages so far
};

}  // namespace elx
