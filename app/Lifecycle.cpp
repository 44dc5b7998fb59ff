#include "app/Lifecycle.h"

#include <exception>
#include <utility>

namespace elx {

namespace {

// Runs one step; false (after reporting) when it failed.
bool Step(const TLifecycleSteps& s, const std::function<void()>& step) {
  if (!step) return true;
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    if (s.Report) s.Report(e.what());
  } catch (...) {
    if (s.Report) s.Report("Unknown error");
  }
  return false;
}

}  // namespace

int RunLifecycle(const TLifecycleSteps& s) {
  if (!Step(s, s.DefineEnvironment)) return 1;
  Step(s, s.OpenLog);  // the program runs on without its log
  bool handedOver = false;
  if (!Step(s, [&] { handedOver = s.HandOver && s.HandOver(); })) return 1;
  if (handedOver) {
    Step(s, s.CloseLog);
    return 0;
  }

  // What was started is ended, in reverse; options that could not be read are not written over.
  int status = 0;
  const bool created = Step(s, s.CreateMainWindow);
  const bool optionsLoaded = created && Step(s, s.LoadOptions);
  const bool devicesStarted = optionsLoaded && Step(s, s.StartDevices);
  const bool shown = devicesStarted && Step(s, s.BuildMenus) && Step(s, s.ShowMainWindow);
  if (!shown) status = 1;
  if (shown && s.RunLoop && !Step(s, [&] { status = s.RunLoop(); })) status = 1;
  const std::pair<bool, const std::function<void()>*> shutdown[] = {
      {shown, &s.FreeAnalyser},
      {optionsLoaded, &s.SaveOptions},
      {devicesStarted, &s.StopDevices},
      {created, &s.DestroyMainWindow},
  };
  for (const auto& [due, step] : shutdown)
    if (due && !Step(s, *step)) status = 1;
  for (const auto* step : {&s.FreeTimers, &s.CloseLog})
    if (!Step(s, *step)) status = 1;
  return status;
}

}  // namespace elx
