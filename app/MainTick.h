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
  // from an earlier tick (a callback that processes events; said once in the log for each
  // device tick that is still running); then the timer service.
  //
  // A failure of the device work does not keep the timer service from running: it is logged
  // as an error and shown to the operator, once while the same failure repeats tick after tick
  // (until a device tick goes through or fails otherwise). Failures of the timer service go
  // to the caller. (The main timer of the program fires no tick while a box opened from one
  // is up.)
  void Tick();
  // While the window is being destroyed ticks do nothing.
  void SetClosing(bool closing) { FClosing = closing; }

  int Count() const { return FCount; }
  bool AutoOpenDone() const { return FAutoOpenDone; }

 private:
  void DeviceWork();
  void Report(const std::string& failure);

  THooks FHooks;
  TTimers& FTimers;
  int FCount = 0;
  bool FAutoOpenDone = false;
  bool FInDeviceWork = false;
  bool FSaidRecursive = false;  // the nested tick of the running device tick was logged
  bool FClosing = false;
  std::string FLastFailure;  // of the device work, while it repeats
};

}  // namespace elx
