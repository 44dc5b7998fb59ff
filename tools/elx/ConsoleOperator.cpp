/*
 * Sends the texts the core would show or log to standard error as "elx: " lines, prefixed with the
 * current subject. Each composed line is written at most once per run. Services binds Log and
 * Prompt into TVXServices, so the core's calls end in Show. The before-write hook runs before
 * every line written.
 */
#include "tools/elx/ConsoleOperator.h"

#include <ostream>

namespace elx {

void TConsoleOperator::Show(std::string_view text) {
  // A text that names the file already ("FILE: ...") is not given its name twice.
  const bool named = !FSubject.empty() && text.starts_with(FSubject + ": ");
  // With subject "a.VXF", "disk full" becomes "a.VXF: disk full", and "a.VXF: disk full" stays as
  // it is. The duplicate check uses this full line, so the same text about another subject is
  // written again.
  std::string line = FSubject.empty() || named ? std::string(text) : FSubject + ": " + std::string(text);
  if (FShown.contains(line)) return;
  if (FBeforeWrite) FBeforeWrite();
  FErr << "elx: " << line << '\n';
  FShown.emplace(std::move(line));
}

void TConsoleOperator::Inform(std::string_view text) {
  if (FVerbosity != TVerbosity::Quiet) Show(text);
}

void TConsoleOperator::Log(std::string_view line) {
  constexpr std::string_view kError = "ERR: ";
  // Error lines lose their marker and go through Show, which ignores verbosity, so they appear in
  // quiet runs too.
  if (line.starts_with(kError)) {
    Show(line.substr(kError.size()));
  } else if (FVerbosity == TVerbosity::Verbose) {
    if (FBeforeWrite) FBeforeWrite();
    FErr << "elx: log: " << line << '\n';
  }
}

int TConsoleOperator::Prompt(TPromptKind kind, std::string_view text, TPromptButtons buttons) {
  switch (buttons) {
    case TPromptButtons::OK:
      Show(text);
      return prOK;
    case TPromptButtons::YesNo:
      Show(std::string(text) + " (answered No)");
      return prNo;
    case TPromptButtons::YesNoCancel:
      break;
  }
  // YesNoCancel, and any value the switch does not name, ends here with Cancel.
  Show(std::string(text) + " (answered Cancel)");
  return prCancel;
}

TVXServices TConsoleOperator::Services(TVXServices base) {
  // The lambdas capture this operator, so the returned services must not be used after it is
  // destroyed.
  base.Log = [this](std::string_view line) { Log(line); };
  base.Prompt = [this](TPromptKind kind, std::string_view text, TPromptButtons buttons) {
    return Prompt(kind, text, buttons);
  };
  return base;
}

}  // namespace elx
