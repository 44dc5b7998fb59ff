#pragma once
// Progress of a command over several files, on standard error.
#include <iosfwd>
#include <string>

#include "tools/elx/ConsoleOperator.h"

namespace elx {

class TProgress {
 public:
  // Batches of more files than this report each file on a line of its own when standard error
  // is not a terminal (a log of a long batch run); shorter ones stay quiet.
  static constexpr int kLinesAbove = 20;

  // `terminal`: standard error is a terminal, and the progress is one line "elx: 3/40 FILE"
  // rewritten in place. A single file shows no progress.
  TProgress(std::ostream& err, bool terminal, int total);

  // Quiet: no progress at all; verbose: a line per file of every batch of several files.
  void SetVerbosity(TVerbosity verbosity) { FVerbosity = verbosity; }
  ~TProgress();
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  // Work on file number `number` (from 1) begins.
  void Step(int number, const std::string& file);
  // Erases the rewritten line, so that a message can be written on a line of its own; the
  // next step writes it again.
  void Clear();

 private:
  std::ostream& FErr;
  bool FTerminal;
  int FTotal;
  bool FShowing = false;
  TVerbosity FVerbosity = TVerbosity::Normal;
};

// While it lives, what the operator is told erases the progress line first, and the progress
// is as verbose as the operator's run (declare it after the progress it binds, so that it lets
// go first).
class TProgressOnConsole {
 public:
  TProgressOnConsole(TConsoleOperator& console, TProgress& progress);
  ~TProgressOnConsole();
  TProgressOnConsole(const TProgressOnConsole&) = delete;
  TProgressOnConsole& operator=(const TProgressOnConsole&) = delete;

 private:
  TConsoleOperator& FConsole;
};

}  // namespace elx
