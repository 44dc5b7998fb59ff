/*
 * Runs a simulated network and driver core in one process on a virtual millisecond clock.
 * AdvanceTo and ProcessEvents only move FNow forward and run the network up to it. StopDriver and
 * StartDriver tear down and rebuild the core and network, keeping the same device files object.
 */
#include "sim/InProcessNet.h"

namespace elx::sim {

TInProcessNet::TInProcessNet(TSimScenario scenario, int64_t startMs, std::string deviceName)
    : FScenario(scenario),
      FNetwork(std::make_unique<TSimNetwork>(std::move(scenario), startMs)),
      FCore(std::make_unique<vxdrv::TVXDriverCore>(FNetwork.get())),
      FFiles(std::make_unique<vxdrv::TInProcessDeviceFiles>(*FCore, std::move(deviceName))),
      FNow(startMs) {}

// The files go first, then the core (which lets go of the network), then the network.
TInProcessNet::~TInProcessNet() = default;

void TInProcessNet::AdvanceTo(int64_t t) {
  if (t > FNow) FNow = t;
  if (FNetwork) FNetwork->Advance(FNow);
}

void TInProcessNet::Advance(int64_t ms) { AdvanceTo(FNow + (ms > 0 ? ms : 0)); }

void TInProcessNet::ProcessEvents() {
  ++FCalls;
  if (!FNetwork) {
    AdvanceTo(FNow + FStep);
    return;
  }
  const auto next = FNetwork->NextEventTime();
  if (next && *next <= FNow) {
    FNetwork->Advance(FNow);
    return;
  }
  // Jumps to an event that falls inside one step: with the clock at 1000, a step of 10 and an
  // event at 1004, the clock moves to 1004 rather than 1010.
  AdvanceTo(next && *next < FNow + FStep ? *next : FNow + FStep);
}

void TInProcessNet::StopDriver() {
  if (!FCore) return;
  FFiles->Stop();
  FCore.reset();
  FNetwork.reset();
}

void TInProcessNet::StartDriver() {
  if (FCore) return;
  FNetwork = std::make_unique<TSimNetwork>(FScenario, FNow);
  FCore = std::make_unique<vxdrv::TVXDriverCore>(FNetwork.get());
  FFiles->Start(*FCore);
}

}  // namespace elx::sim
