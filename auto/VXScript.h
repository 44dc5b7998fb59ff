#pragma once
// The script host: runs operators' scripts with functions for records, device properties,
// the active objects and program downloads.
//
// A command line names a script file (token 0) and gives it its parameters (tokens 1...). The
// host compiles the file with the script engine, offers the SYSTEM functions and any host
// units registered with AddUnitRegistrar (the windows add GRAPH), and runs it; while it runs,
// window events keep being processed and Stop() ends it at its next statement.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pascal/Pascal.h"

namespace elx {

class TChannel;

// The command line split into tokens: trimmed; a token ends at the first blank outside double
// quotes; one double quote at each end of a token is removed; an empty token ends the list.
std::vector<std::string> ScriptCommandTokens(std::string_view commandLine);

// How the script window runs the editor's text.
enum class TScriptRunKind {
  Main,           // the main block
  Procedure,      // the parameterless procedure "test"
  WithVariables,  // the main block, with a string variable Demo = "Demo 1.0"
  WithClass,      // the main block, with a TIfStringList variable MyStringList
};

// What the host says about a run, apart from the script's own messages.
enum class TScriptNote {
  Running,   // "Script is running."
  Finished,  // "Script finished, no errors."
  Failed,    // the run's error, as ErrorMessage() gives it
  Replaced,  // characters of a UTF-8 script or unit that Windows-1252 cannot hold, with the line
  Host,      // a message of the host's functions about a call ("No active channel found")
};

class TVXScript {
 public:
  // `scriptsDir`: the folder of script files and units (ends with "/"; may be empty).
  explicit TVXScript(std::string scriptsDir);
  ~TVXScript();
  TVXScript(const TVXScript&) = delete;
  TVXScript& operator=(const TVXScript&) = delete;

  // Loads the file the line names (".IFS", the scripts directory when it has no folder),
  // compiles and runs it. Script and unit files are Windows-1252 text, or UTF-8 (with or
  // without byte order mark), which is converted (TextFileToRecordText; a note for each line
  // with characters replaced). An empty line sets error 100, an unreadable file 101; load and
  // compile failures give no message. False on any error.
  bool RunCommand(std::string_view commandLine);
  // Compiles `text` with `commandLine` as the run's command line and runs it as `kind` says,
  // with the messages of RunCommand. Ignored (false) while a script runs.
  bool RunText(std::string_view text, std::string_view commandLine,
               TScriptRunKind kind = TScriptRunKind::Main);
  // Ends the running script at its next statement (error 36).
  void Stop();
  bool Running() const { return FRunning; }
  // Releases the engine's run-time data.
  void Cleanup();

  // The channel whose devices the device functions address (null: none). Not owned; the
  // host forgets it when the channel goes away.
  void SetContext(TChannel* channel);
  TChannel* ContextChannel() const;

  // Every message goes here (when set) and to the application log as "VXScript." + message.
  void SetMessageCallback(std::function<void(std::string_view)> callback);
  // When set, the host's own notes go here instead of to the message callback (to the log
  // all the same), so that a caller can tell them from what the script says.
  void SetNoteCallback(std::function<void(TScriptNote, std::string_view)> callback);
  // Called with each new engine before it compiles, to register host units (GRAPH).
  void AddUnitRegistrar(std::function<void(pas::TPasEngine&)> registrar);
  // Folders searched for units before the scripts directory (the script's own folder).
  void SetUnitFolders(std::vector<std::string> folders);

  const std::string& ScriptsDir() const { return FScriptsDir; }
  const std::string& CommandLine() const { return FCommandLine; }
  // The last error (code None after a clean run) and its message as the log shows it:
  // "Error in " + routine + "(" + line:col + ") " + text.
  const pas::TPasErrorInfo& Error() const;
  std::string ErrorMessage() const;

  // The file a command's first word names: ".IFS" extension, in the scripts directory when it
  // has no folder, found case-insensitively.
  std::string ScriptFileName(std::string_view firstWord) const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  std::string FScriptsDir;
  std::string FCommandLine;
  bool FRunning = false;
};

}  // namespace elx
