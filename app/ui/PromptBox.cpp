/*
 * Routes the domain's prompts either to a modal message box or, when unattended, to a fixed
 * answer. Install points Services().Prompt at Prompt. Prompt counts and logs every error first,
 * then either lets Box ask the operator or reports the error and returns the answer that changes
 * nothing. The destructor clears the hook only if Install ran.
 */
#include "app/ui/PromptBox.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace elx {

TPromptBoxes::~TPromptBoxes() {
  // The installed lambda captures this, so an installed object must clear the hook before it goes;
  // one that was never installed leaves the hook alone.
  if (FInstalled) Services().Prompt = nullptr;
}

void TPromptBoxes::Install() {
  Services().Prompt = [this](TPromptKind kind, std::string_view text, TPromptButtons buttons) {
    return Prompt(kind, text, buttons);
  };
  FInstalled = true;
}

int TPromptBoxes::Prompt(TPromptKind kind, std::string_view text, TPromptButtons buttons) {
  if (kind == TPromptKind::Error) {
    // Counted and logged in both modes, before the attended or unattended branch is chosen.
    ++FErrors;
    LogLine("ERR: " + std::string(text));
  }
  if (!FUnattended) return Box(kind, text, buttons);
  if (kind == TPromptKind::Error) {
    std::fprintf(stderr, "elutrix: %.*s\n", int(text.size()), text.data());
    if (ShowError) ShowError(std::string(text));
  }
  // OK offers no choice. YesNo is answered No, YesNoCancel is answered Cancel, and both answers
  // are logged.
  if (buttons == TPromptButtons::OK) return prOK;
  const bool cancel = buttons == TPromptButtons::YesNoCancel;
  LogLine(std::string(text) + (cancel ? " (answered Cancel)" : " (answered No)"));
  return cancel ? prCancel : prNo;
}

int TPromptBoxes::Box(TPromptKind kind, std::string_view text, TPromptButtons buttons) {
  // The parent may be null when no window is active; the box is then a top-level window.
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(QStringLiteral("Elutrix"));
  box.setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
  box.setIcon(kind == TPromptKind::Error         ? QMessageBox::Critical
              : kind == TPromptKind::Confirmation ? QMessageBox::Question
                                                  : QMessageBox::Information);
  switch (buttons) {
    case TPromptButtons::OK: box.setStandardButtons(QMessageBox::Ok); break;
    case TPromptButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case TPromptButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  // Any result other than Yes, No or Ok is treated as Cancel.
  switch (box.exec()) {
    case QMessageBox::Yes: return prYes;
    case QMessageBox::No: return prNo;
    case QMessageBox::Ok: return prOK;
    default: return prCancel;
  }
}

}  // namespace elx
