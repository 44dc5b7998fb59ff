#pragma once
// The prompt service of the desktop program: the domain's messages and questions as message
// boxes. Every error box is also written to the event log ("ERR: " + text).
//
// Unattended (a run that renders a picture and ends, `--screenshot`), no box waits for an
// operator: an error goes to the log, to standard error ("elutrix: text") and to `ShowError` (the
// main window's status line); a question is answered with the choice that changes nothing (Cancel
// where offered, else No) and logged with that answer.
#include <functional>
#include <string>
#include <string_view>

#include "core/Services.h"

namespace elx {

class TPromptBoxes {
 public:
  int Prompt(TPromptKind kind, std::string_view text, TPromptButtons buttons);
  // Makes this the services' prompt (Services().Prompt) until it is destroyed.
  void Install();
  ~TPromptBoxes();

  void SetUnattended(bool on) { FUnattended = on; }
  bool Unattended() const { return FUnattended; }
  // Where an unattended error is shown besides the log.
  std::function<void(const std::string& text)> ShowError;
  // Error boxes shown (or, unattended, reported) so far.
  int ErrorCount() const { return FErrors; }

 private:
  int Box(TPromptKind kind, std::string_view text, TPromptButtons buttons);
  bool FUnattended = false;
  bool FInstalled = false;
  int FErrors = 0;
};

}  // namespace elx
