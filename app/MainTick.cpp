/*
 * Runs the main window's tick: it counts ticks, tries the analyser opening once, then runs the
 * device work and the timer service. The device work is guarded against re-entry, and its failures
 * become text that Report logs and shows once for each run of equal failures.
 */
#include "app/MainTick.h"

#include <exception>

#include "core/Services.h"

namespace elx {

namespace {
constexpr int kMaxCount = 100;
constexpr int kSettleTicks = 2;
}  // namespace

void TMainTick::Tick() {
  if (FClosing) return;
  if (FCount < kMaxCount) ++FCount;
  // With kSettleTicks 2 the first try comes on the third tick, when FCount reaches 3; only the
  // application "AAA" keeps the try pending, and only while a detection runs.
  if (!FAutoOpenDone && FCount > kSettleTicks) {
    const std::string app = FHooks.DefaultApplication ? FHooks.DefaultApplication() : std::string();
    if (app != "AAA") {
      FAutoOpenDone = true;
    } else if (!(FHooks.DetectionRunning && FHooks.DetectionRunning())) {
      FAutoOpenDone = true;  // tried once per run, whatever the opening gives
      if (FHooks.OpenAnalyser) FHooks.OpenAnalyser();
    }
  }
  DeviceWork();
  FTimers.DoTimers();
}

void TMainTick::DeviceWork() {
  if (FInDeviceWork) {
    // A device tick that waits (a detection, a message box) lets many ticks through: one line.
    if (!FSaidRecursive) LogLine("vxmaglob.vxMDoTimer tried to call recursively");
    FSaidRecursive = true;
    return;
  }
  if (!FHooks.DeviceTimerWork) return;
  std::string failure;
  FInDeviceWork = true;
  FSaidRecursive = false;
  try {
    FHooks.DeviceTimerWork();
  } catch (const std::exception& e) {
    failure = e.what();
    if (failure.empty()) failure = "device timer work failed";
  } catch (...) {
    failure = "device timer work failed";
  }
  FInDeviceWork = false;
  Report(failure);
}

void TMainTick::Report(const std::string& failure) {
  // A success stores the empty text too, so the same error coming again after a good tick is shown
  // again.
  if (failure == FLastFailure) return;
  FLastFailure = failure;
  if (failure.empty()) return;
  LogLine("ERR: " + failure);
  Ask(TPromptKind::Error, failure);
}

}  // namespace elx
