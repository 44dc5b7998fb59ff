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

// Two detectors that stream only when told, in messages of a fixed size: detector 3 a value
// every 100 ms in messages of 5, detector 6 a value every 40 ms in messages of 10.
inline constexpr const char* kSteppedScenario = R"({"workstation":2,"latency":5,"seed":3,"devices":[
  {"addr":3,"id":"KDU 120 UV detector","model":"detector","period":100,"baseline":0.01,"stream":false,
   "chunk_min":5,"chunk_max":5},
  {"addr":6,"id":"KDU 121 UV detector","model":"detector","period":40,"baseline":0.02,"stream":false,
   "chunk_min":10,"chunk_max":10}]})";

class NetworkRun : public AcqRig {
 protected:
  TDetectedNetwork Devices;
  sim::TInProcessNet* Net = nullptr;

  virtual const char* Scenario() const { return kAcqScenario; }
  void OpenDevices() override {
    Devices.Open(Scenario(), Dir.Path().string(), 7);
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

// The stepped detectors: the run starts on detector 3's mark, and both begin streaming then.
class SteppedNetworkRun : public NetworkRun {
 protected:
  const char* Scenario() const override { return kSteppedScenario; }
  void StartStreaming() {
    Start(kVexnetDefaultChannel);
    ASSERT_EQ(Doc->LineCount(), 2);
    Acq->RunStop();
    Net->Network().Device(3)->SendMark();
    for (int addr : {3, 6}) Net->Network().Device(addr)->SetStreaming(true);
    Run(1);
    ASSERT_EQ(Acq->State(), TAcqState::Running);
  }
  // Network time without a tick of the acquisition.
  void Advance(int ms) {
    Net->Advance(ms);
    Modules->DoTimer();
  }
};

}  // namespace elx::test
