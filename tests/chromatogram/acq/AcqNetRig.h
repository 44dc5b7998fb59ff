#pragma once
// An acquisition on the simulated instrument network: two detectors, a pump and an autosampler,
// detected into the network channel, on the network's virtual clock.
#include <gtest/gtest.h>

#include "tests/chromatogram/acq/AcqRig.h"
#include "tests/sim/DetectedNetwork.h"

namespace elx::test {

// Two detectors of different point periods, a pump and an autosampler.
inline constexpr const char* kAcqScenario = R"({"workstation":2,"latency":5,"seed":3,"devices":[
  {"addr":3,"id":"KDU 120 UV detector","model":"detector","period":100,"baseline":0.01,"noise":0.0005,
   "peaks":[{"time":4,"height":0.5,"width":1}]},
  {"addr":6,"id":"KDU 121 UV detector","model":"detector","period":40,"chunk_min":5,"chunk_max":50},
  {"addr":4,"id":"KPU 7120 gradient pump","model":"pump"},
  {"addr":5,"id":"KSU 20 autosampler","model":"autosampler"}]})";

class NetworkRun : public AcqRig {
 protected:
  TDetectedNetwork Devices;
  sim::TInProcessNet* Net = nullptr;

  void OpenDevices() override {
    Devices.Open(kAcqScenario, Dir.Path().string(), 7);
    Net = Devices.Net.get();
    Modules = std::move(Devices.Modules);
    Channels = std::move(Devices.Channels);
    InstallAcqChannels(Channels.get());
  }
  void TearDown() override {
    AcqRig::TearDown();
    Devices.Close();
  }
  TChannel& Network() { return Channels->ChannelByName(kVexnetDefaultChannel); }
  TModule& ModuleAt(int addr) {
    TModule* m = nullptr;
    EXPECT_TRUE(Network().ModuleByAddr(addr, m));
    return *m;
  }
  // Seconds of network time, the acquisition's timer every second.
  void Run(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      Net->Advance(1000);
      Modules->DoTimer();
      TickAcquisition();
    }
  }
  virtual void TickAcquisition() { Acq->Tick(); }
  void Start(const std::string& channel) {
    Doc = NewDocument(channel);
    Acq = std::make_unique<TAcqInfo>(*Doc, Setup(DocumentChannel(*Doc, *Channels)));
    Acq->SetNotify([this](TAcqNotify code, TAcqInfo&) { Notes.push_back(code); });
  }
};

}  // namespace elx::test
