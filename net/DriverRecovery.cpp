/*
 * Tracks a stopped shared handle and paces the tries to reopen it. Stopped records the handle and
 * the time and schedules the first try. TryReconnect, called again and again, tries only when a
 * try is due, stretches the wait after each failure and clears the record on success. IsStop
 * decides which failures go this way, and DriverStopCause words the log line.
 */
#include "net/DriverRecovery.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/Services.h"

namespace elx {

namespace {

int64_t NowTicks() { return Services().Ticks ? Services().Ticks() : SystemTicks(); }

}  // namespace

void TVXRetryDelay::Start(int64_t now) {
  FDelay = kFirstMs;
  FDue = now + FDelay;
}

void TVXRetryDelay::Failed(int64_t now) {
  // The waits run 250, 500, 1000, 2000 and 4000 ms, then stay at 4000.
  FDelay = std::min(FDelay * 2, kMaxMs);
  FDue = now + FDelay;
}

std::string DriverStopCause(const EVXOSException& failure) {
  std::string cause;
  // Only a lost connection carries an OS error; any other failure is worded as an open failure.
  if (const auto* lost = dynamic_cast<const EVXDriverLost*>(&failure)) {
    switch (lost->OsError()) {
      case EPIPE:
      case ECONNRESET:
      case ENOTCONN:
      case ESHUTDOWN:
        cause = "the connection to the driver was lost";
        break;
      case ETIMEDOUT:
        cause = "the driver did not answer in time";
        break;
      default:
        cause = std::strerror(lost->OsError());
        break;
    }
  } else {
    cause = "the driver cannot be opened";
  }
  return cause + " (" + failure.what() + ")";
}

bool TVXDriverRecovery::IsStop(const EVXOSException& failure) {
  return dynamic_cast<const EVXDriverLost*>(&failure) != nullptr ||
         failure.Code() == static_cast<int>(TVXDriverError::OpenFailed);
}

void TVXDriverRecovery::Stopped(TVXDriver& driver, const EVXOSException& failure) {
  FDriver = &driver;
  FSince = NowTicks();
  FRetry.Start(FSince);
  driver.SetActive(false);
  LogLine("ERR: the instrument network driver stopped: " + DriverStopCause(failure));
}

bool TVXDriverRecovery::TryReconnect(TVXDriver& driver) {
  // A handle not recorded as down counts as open.
  if (!Down(&driver)) return true;
  const int64_t now = NowTicks();
  if (!FRetry.Due(now)) return false;
  int osError = 0;
  if (!driver.Reconnect(osError)) {
    FRetry.Failed(now);
    return false;
  }
  FDriver = nullptr;
  char after[32];
  // Seconds with one decimal: 2500 ms since the stop logs "2.5".
  std::snprintf(after, sizeof after, "%.1f", double(now - FSince) / 1000);
  LogLine(std::string("the instrument network driver is back after ") + after + " s");
  return true;
}

}  // namespace elx
