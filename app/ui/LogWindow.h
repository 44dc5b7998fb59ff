#pragma once
// The log window: each line of the system log as it is written.
#include <QPlainTextEdit>

namespace elx {

class TLogWindow : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TLogWindow(QWidget* parent = nullptr);
  ~TLogWindow() override;  // detaches from the log
};

}  // namespace elx
