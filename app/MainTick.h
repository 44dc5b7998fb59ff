#pragma once
// The main window's once-a-second tick, apart from the window: it opens the analyser once the
// program has settled, drives the device layer's timer work and then the timer service.
#include <functional>
#include <string>

#include "app/Timers.h"

namespace elx {

class TMainTick {
 public:
  // What the tick drives; an empty hook does nothing (and reports no detection running).
  struct THooks {
    std::function<std::string()> DefaultApplication;  // the option DefaultApplication
    std::function<bool()> DetectionRunning;           // a device detection is running
    std::function<void()> OpenAnalyser;               // the command "Amino Acid Analyser"
    std::function<void()> DeviceTimerWork;            // the module collection's timer work
  };

  TMainTick(THooks hooks, TTimers& timers) : FHooks(std::move(hooks)), FTimers(timers) {}

  // One tick: count it (up to 100); from the third tick on, open the analyser once when it is
  // the default application and no detection runs; the device work unless it is still running
  // from an earlier tick (a callback that processes events); then the timer service.
  void Tick();
  // While the window is being destroyed ticks do nothing.
  void SetClosing(bool closing) { FClosing = closing; }

  int Count() const { return FCount; }
  bool AutoOpenDone() const { return FAutoOpenDone; }

 private:
  THooks FHooks;
  TTimers& FTimers;
  int FCount = 0;
  bool FAutoOpenDone = false;
  bool FInDeviceWork = false;
  bool FClosing = false;
};

}  // namespace elx
