#pragma once
// The commands of elx. Each family of commands (one source file each) adds its commands with
// `TCommands::Add`: the sub-command of the command line, with its options bound to variables of
// the family, and the function that runs it once the command line was read.
#include <functional>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace elx {

class TConsoleOperator;

// A command line that cannot be run as given: "elx: <message>", a hint, exit status 2.
class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The options of elx that every command takes, before or after its name.
struct TGlobalOptions {
  std::string Settings;  // --settings FILE: the ini file instead of Elutrix.INI
  std::string AppDir;    // --appdir DIR: the application directory
  bool Quiet = false;    // -q: errors and warnings only, no progress
  bool Verbose = false;  // -v: progress of every batch and the log's lines too
};

// Declares the global options on `app`: on elx itself, and on each of its commands once they
// are all added (listed after the command's own options), so that they may follow the command.
void AddGlobalOptions(CLI::App& app, TGlobalOptions& globals);

// What a running command writes to and reports through.
struct TCommandRun {
  std::ostream& Out;
  std::ostream& Err;
  TConsoleOperator& Console;
  // Standard error is a terminal: progress may be shown on one line that is rewritten.
  bool ErrIsTerminal = false;
};

// Runs a chosen command; returns the exit status (0 done, 1 failed). Usage errors are thrown
// as TUsageError, failures as any other exception.
using TCommandFn = std::function<int(TCommandRun&)>;

class TCommands {
 public:
  explicit TCommands(CLI::App& app);
  ~TCommands();
  TCommands(const TCommands&) = delete;
  TCommands& operator=(const TCommands&) = delete;

  // A command `name`, listed with `summary` in "elx --help". Its options and positional
  // arguments are declared on the returned sub-command; `run` runs it. Arguments the
  // sub-command does not take are refused as "<name>: unexpected argument ARG"; a positional
  // one too many as "<name>: <extrasMessage>" when that is given.
  CLI::App& Add(const std::string& name, const std::string& summary, TCommandFn run,
                const std::string& extrasMessage = {});

  // The command chosen on the command line (null: none).
  CLI::App* Chosen() const;
  // Refuses the arguments left over by the chosen command, then runs it.
  int Run(TCommandRun& run) const;

 private:
  struct TEntry;
  CLI::App& FApp;
  std::vector<std::unique_ptr<TEntry>> FEntries;
};

}  // namespace elx
