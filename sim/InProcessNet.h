#pragma once
// The whole network in one process: a driver core, a simulated network behind it and device
// files that reach the core, on a virtual millisecond clock. The program's services take the
// device files (DeviceFiles()), the tick counter (Ticks()) and the event processing of waits
// (ProcessEvents()); wiring them is the caller's, this library knows nothing of the services.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/vxdrv/DriverCore.h"
#include "platform/vxdrv/InProcessDeviceFiles.h"
#include "sim/Scenario.h"
#include "sim/SimNetwork.h"

namespace elx::sim {

class TInProcessNet {
 public:
  // The clock starts at startMs (tests start far from 0).
  explicit TInProcessNet(TSimScenario scenario = DefaultScenario(), int64_t startMs = 1'000'000'000,
                         std::string deviceName = "VX_DRV");
  ~TInProcessNet();
  TInProcessNet(const TInProcessNet&) = delete;
  TInProcessNet& operator=(const TInProcessNet&) = delete;

  // Not while the driver is stopped.
  vxdrv::TVXDriverCore& Core() { return *FCore; }
  TSimNetwork& Network() { return *FNetwork; }
  // For TVXServices::DeviceFiles: opens "\\.\" + deviceName on the core.
  elx::IVXDeviceFiles& DeviceFiles() { return *FFiles; }

  // The virtual clock in ms; Ticks() is the same value for a tick-counter service.
  int64_t Now() const { return FNow; }
  int64_t Ticks() const { return FNow; }

  // Moves the clock by ms (not backwards) and runs the network up to then.
  void Advance(int64_t ms);
  // Moves the clock to t (when later) and runs the network up to then.
  void AdvanceTo(int64_t t);
  // One step of a wait: delivers what is due now; when nothing was due, moves the clock by the
  // step (1 ms unless SetStep changed it), or less to the next event when that comes sooner,
  // and delivers what is due then. Meant for the "process pending events" service that waits
  // call while they poll.
  void ProcessEvents();
  void SetStep(int64_t ms) { FStep = ms < 1 ? 1 : ms; }
  // How often ProcessEvents ran (a wait loop that never ends shows here).
  uint64_t ProcessEventsCalls() const { return FCalls; }

  // A control command of the network (see sim/README.md).
  std::string Control(std::string_view command) { return FNetwork->Control(command); }

  // The driver stops as a daemon that ends: the files opened so far have lost their connection,
  // opening fails, and the network is gone with its devices (the clock still moves).
  void StopDriver();
  // The driver runs again as a daemon started anew: a new core on a new network of the same
  // scenario, its devices starting at the current time.
  void StartDriver();
  bool DriverStopped() const { return !FCore; }

 private:
  TSimScenario FScenario;
  std::unique_ptr<TSimNetwork> FNetwork;
  std::unique_ptr<vxdrv::TVXDriverCore> FCore;
  std::unique_ptr<vxdrv::TInProcessDeviceFiles> FFiles;
  int64_t FNow;
  int64_t FStep = 1;
  uint64_t FCalls = 0;
};

}  // namespace elx::sim
