#pragma once
// Getting through a stop of the network driver. The driver (the daemon behind the device file)
// may stop or restart while the program runs: every handle then fails with EVXDriverLost (and
// a new handle cannot be opened) until the driver is back. A part of the program that keeps a
// handle brings it back with TVXDriver::Reconnect, tried on a growing interval (TVXRetryDelay).
// The program's shared handle does so through TVXDriverRecovery, which also writes the one log
// line of the stop.
#include <cstdint>
#include <string>

#include "net/VXDriver.h"

namespace elx {

// When to try again to reach a driver that stopped: 250 ms after the stop, then each time after
// twice the last wait, at most 4 s apart; on the services' tick clock.
class TVXRetryDelay {
 public:
  static constexpr int64_t kFirstMs = 250;
  static constexpr int64_t kMaxMs = 4000;

  // The stop: the first try is due after kFirstMs.
  void Start(int64_t now);
  bool Due(int64_t now) const { return now >= FDue; }
  // A try failed: the next one is due after twice the last wait (at most kMaxMs).
  void Failed(int64_t now);
  int64_t DelayMs() const { return FDelay; }

 private:
  int64_t FDelay = kFirstMs;
  int64_t FDue = 0;
};

// The cause of a stop of the driver in words, with the failure's own text: "the connection to
// the driver was lost (TVXDriver 1 DevIOCtrl Error:32)".
std::string DriverStopCause(const EVXOSException& failure);

// The program's shared handle through a stop of the driver.
class TVXDriverRecovery {
 public:
  // True when the failure means that the driver stopped: a handle's connection was lost, or a
  // handle could not be opened.
  static bool IsStop(const EVXOSException& failure);
  // The driver stopped under the shared handle: logs the error line "the instrument network
  // driver stopped: " + the cause, closes the handle and begins the tries to reconnect it. No
  // message box: one shown from the timer work would hold every tick of the program (and so
  // the reconnection, the sequences and the acquisitions) until someone answers it.
  void Stopped(TVXDriver& driver, const EVXOSException& failure);
  // The handle is waiting for its driver to come back.
  bool Down(const TVXDriver* driver) const { return driver && driver == FDriver; }
  // While down, when a try is due: reconnects the handle (its announcements and registered
  // filters come back with it) and logs "the instrument network driver is back after N s".
  // True when the handle is open again now; false while the driver is still away.
  bool TryReconnect(TVXDriver& driver);

 private:
  const TVXDriver* FDriver = nullptr;  // the handle being brought back; null while all is well
  TVXRetryDelay FRetry;
  int64_t FSince = 0;
};

}  // namespace elx
