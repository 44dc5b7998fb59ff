/*
 * Shows the system log in a read-only, unwrapped, fixed-font view, appending each line through the
 * log's line callback while the window lives (when a system log exists).
 */
#include "app/ui/LogWindow.h"

#include <QFontDatabase>

#include "app/ExeLog.h"

namespace elx {

TLogWindow::TLogWindow(QWidget* parent) : QPlainTextEdit(parent) {
  setWindowTitle(tr("Log Window"));
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setMaximumBlockCount(10000);  // the file keeps everything; the window the recent lines
  if (TExeLog* log = SystemLog())
    log->SetLineCallback([this](std::string_view line) {
      appendPlainText(QString::fromUtf8(line.data(), qsizetype(line.size())));
    });
}

TLogWindow::~TLogWindow() {
  // The callback captures this window, so it is cleared before the window is destroyed.
  if (TExeLog* log = SystemLog()) log->SetLineCallback(nullptr);
}

}  // namespace elx
