#include "app/MainTick.h"

#include "core/Services.h"

namespace elx {

namespace {
constexpr int kMaxCount = 100;
constexpr int kSettleTicks = 2;
}  // namespace

void TMainTick::Tick() {
  if (FClosing) return;
  if (FCount < kMaxCount) ++FCount;
  if (!FAutoOpenDone && FCount > kSettleTicks) {
    const std::string app = FHooks.DefaultApplication ? FHooks.DefaultApplication() : std::string();
    if (app != "AAA") {
      FAutoOpenDone = true;
    } else if (!(FHooks.DetectionRunning && FHooks.DetectionRunning())) {
      FAutoOpenDone = true;  // tried once per run, whatever the opening gives
      if (FHooks.OpenAnalyser) FHooks.OpenAnalyser();
    }
  }
  if (FInDeviceWork) {
    LogLine("vxmaglob.vxMDoTimer tried to call recursively");
  } else if (FHooks.DeviceTimerWork) {
    FInDeviceWork = true;
    try {
      FHooks.DeviceTimerWork();
    } catch (...) {
      FInDeviceWork = false;
      throw;
    }
    FInDeviceWork = false;
  }
  FTimers.DoTimers();
}

}  // namespace elx
