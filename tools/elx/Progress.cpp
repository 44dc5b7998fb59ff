/*
 * Writes a batch's per-file progress to standard error. On a terminal it keeps one line that is
 * rewritten and erased before other output; otherwise it writes a line per file for long or
 * verbose batches. TProgressOnConsole hooks that erasing into the console operator.
 */
#include "tools/elx/Progress.h"

#include <ostream>

#include "tools/elx/ConsoleOperator.h"

namespace elx {

namespace {
// Back to the start of the line and erase it (a terminal's control sequence).
constexpr const char* kEraseLine = "\r\033[K";
}  // namespace

TProgress::TProgress(std::ostream& err, bool terminal, int total) : FErr(err), FTerminal(terminal), FTotal(total) {}

// Erasing on destruction keeps a half-written progress line from being left behind.
TProgress::~TProgress() { Clear(); }

void TProgress::Step(int number, const std::string& file) {
  if (FTotal < 2 || FVerbosity == TVerbosity::Quiet) return;
  const std::string text = "elx: " + std::to_string(number) + "/" + std::to_string(FTotal) + " " + file;
  if (FTerminal) {
    FErr << kEraseLine << text << std::flush;
    FShowing = true;
  } else if (FTotal > kLinesAbove || FVerbosity == TVerbosity::Verbose) {
    FErr << text << '\n';
  }
}

void TProgress::Clear() {
  if (!FShowing) return;
  FErr << kEraseLine << std::flush;
  FShowing = false;
}

TProgressOnConsole::TProgressOnConsole(TConsoleOperator& console, TProgress& progress) : FConsole(console) {
  progress.SetVerbosity(console.Verbosity());
  // The hook holds progress by reference. The destructor removes it, so the progress must outlive
  // this object.
  FConsole.SetBeforeWrite([&progress] { progress.Clear(); });
}

TProgressOnConsole::~TProgressOnConsole() { FConsole.SetBeforeWrite({}); }

}  // namespace elx
