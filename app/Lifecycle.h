#pragma once
// The order in which the program starts and ends, apart from the windows that carry it out: the
// desktop program supplies each step, tests record them.
#include <functional>
#include <string>

namespace elx {

struct TLifecycleSteps {
  // Start-up, before the main window: ExeDir, HomeDir, StartDir and the current directory; a
  // failure ends the program.
  std::function<void()> DefineEnvironment;
  std::function<void()> OpenLog;
  // A later start hands its request to the running program: true ends this one at once.
  std::function<bool()> HandOver;
  std::function<void()> CreateMainWindow;
  // The device layer's start: options and directories, then the devices.
  std::function<void()> LoadOptions;
  std::function<void()> StartDevices;
  std::function<void()> BuildMenus;
  // Shows the main window: the file menu handler loads the recent files and opens the first
  // argument.
  std::function<void()> ShowMainWindow;
  // Runs until the main window closes; its result is the program's exit status.
  std::function<int()> RunLoop;
  // Shutdown: the analyser, the options, the devices, the main window (which writes the recent
  // files), the timer service, the logs.
  std::function<void()> FreeAnalyser;
  std::function<void()> SaveOptions;
  std::function<void()> StopDevices;
  std::function<void()> DestroyMainWindow;
  std::function<void()> FreeTimers;
  std::function<void()> CloseLog;
  // Told of a failure of a step that does not end the program.
  std::function<void(const std::string&)> Report;
};

// Runs the steps in order and answers the exit status. A failed start-up step stops the start;
// then what was started is ended: every due shutdown step runs even when one before it failed,
// and options that could not be read are not written back. A failure is reported and makes the
// status 1.
int RunLifecycle(const TLifecycleSteps& steps);

}  // namespace elx
