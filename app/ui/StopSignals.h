#pragma once
// The signals that ask a program to end (SIGTERM from the session or a service manager, SIGHUP
// when the terminal goes, SIGINT from Ctrl+C) end it the orderly way: handled on the event loop,
// so that the shutdown writes the options and the logs and no document is written behind the
// operator's back. Without this the program would die at once and lose what it had not written.
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace elx {

class TStopSignals : public QObject {
 public:
  // Installs the handlers (once per process); `onStop` runs on the event loop with the signal's
  // number. A second signal while the first is being handled is one more call.
  explicit TStopSignals(std::function<void(int)> onStop);
  ~TStopSignals() override;  // the default handlers are back

 private:
  void Take();
  std::function<void(int)> FOnStop;
  QSocketNotifier* FNotifier = nullptr;
};

}  // namespace elx
