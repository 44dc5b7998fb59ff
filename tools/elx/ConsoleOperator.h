#pragma once
// The operator of a command-line run: what the desktop program would show in a message box,
// and the log lines marked as errors, go to standard error as lines "elx: <text>". Questions
// are answered for the operator, who cannot be asked.
#include <functional>
#include <iosfwd>
#include <set>
#include <string>
#include <string_view>

#include "core/Services.h"

namespace elx {

// How much a run tells on standard error besides its errors and warnings.
enum class TVerbosity {
  Quiet,    // nothing more: no progress, no information
  Normal,   // information, and the progress of long batches
  Verbose,  // also the progress of every batch, and every line of the log
};

class TConsoleOperator {
 public:
  explicit TConsoleOperator(std::ostream& err) : FErr(err) {}

  // Writes "elx: <text>" (with the subject, "elx: <subject>: <text>", unless the text starts
  // with "<subject>: " itself). A text already written
  // in this run about the same subject is not written again: a failure is often logged and then
  // shown (or shown and then raised) with the same words.
  void Show(std::string_view text);
  // Information of elx itself, shown as Show does unless the run is quiet.
  void Inform(std::string_view text);

  TVerbosity Verbosity() const { return FVerbosity; }
  void SetVerbosity(TVerbosity verbosity) { FVerbosity = verbosity; }

  // What the following texts are about, when a command works on several files (empty: the run
  // as a whole).
  void SetSubject(std::string subject) { FSubject = std::move(subject); }
  // Called before a text is written, so that a progress line can make room for it.
  void SetBeforeWrite(std::function<void()> hook) { FBeforeWrite = std::move(hook); }

  // The log service. The event log of the desktop program is a file the operator reads
  // afterwards; of its lines only those marked as errors ("ERR: ") tell of something that went
  // wrong now, and those are shown. Everything else (debug lines, line changes, record traces)
  // is chatter and stays out of standard error, unless the run is verbose ("elx: log: LINE").
  void Log(std::string_view line);

  // The prompt service. Errors, warnings and information boxes are shown and answered OK, in
  // quiet runs too: the desktop program tells of failures in information boxes as well.
  // A question gets the answer that leaves everything as it is: Cancel where it is offered
  // (the action is abandoned), else No (the questions ask leave to discard, overwrite or save,
  // and declining changes nothing). The question is shown with the answer given, so a run
  // that needed a decision can be seen in its output.
  int Prompt(TPromptKind kind, std::string_view text, TPromptButtons buttons);

  // `base` with its log and prompt going to this operator; the rest (settings, clock,
  // console) as it was.
  TVXServices Services(TVXServices base);

 private:
  std::ostream& FErr;
  std::set<std::string, std::less<>> FShown;
  std::string FSubject;
  std::function<void()> FBeforeWrite;
  TVerbosity FVerbosity = TVerbosity::Normal;
};

}  // namespace elx
