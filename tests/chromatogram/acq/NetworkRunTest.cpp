// Acquisition runs on the simulated instrument network: data lines by the channel's detectors,
// data messages assembled per detector, start events of the channel's devices.
#include <gtest/gtest.h>

#include "net/Detection.h"
#include "sim/InProcessNet.h"
#include "tests/chromatogram/acq/AcqRig.h"

namespace elx::test {
namespace {

// Two detectors of different point periods, a pump and an autosampler.
constexpr const char* kScenario = R"({"workstation":2,"latency":5,"seed":3,"devices":[
  {"addr":3,"id":"KDU 120 UV detector","model":"detector","period":100,"baseline":0.01,"noise":0.0005,
   "peaks":[{"time":4,"height":0.5,"width":1}]},
  {"addr":6,"id":"KDU 121 UV detector","model":"detector","period":40,"chunk_min":5,"chunk_max":50},
  {"addr":4,"id":"KPU 7120 gradient pump","model":"pump"},
  {"addr":5,"id":"KSU 20 autosampler","model":"autosampler"}]})";

class NetworkRun : public AcqRig {
 protected:
  std::unique_ptr<sim::TInProcessNet> Net;

  void OpenDevices() override {
    auto r = sim::ParseScenario(kScenario);
    ASSERT_TRUE(r.Ok) << r.Error;
    Net = std::make_unique<sim::TInProcessNet>(std::move(r.Scenario));
    Services().DeviceFiles = &Net->DeviceFiles();
    Services().Ticks = [this] { return Net->Ticks(); };
    Services().ProcessEvents = [this] { Net->ProcessEvents(); };
    TModulesSettings s;
    s.ShouldAutoScanForModules = false;
    s.MaxVXAddr = 7;
    Modules = std::make_unique<TModules>(Dir.Path().string(), s);
    Channels = std::make_unique<TChannels>(*Modules);
    InstallAcqChannels(Channels.get());
    InstallDetection(*Modules);
    const TDetectionHooks saved = DetectionHooks();
    DetectionHooks().AfterMerge = [this](TModules&) { Channels->EnsureNetworkChannel(); };
    Modules->ScanForModules();
    DetectionHooks() = saved;
    for (int i = 0; i < 2000 && Modules->AnyDetecting(); ++i) {
      Net->Advance(10);
      Modules->DoTimer();
    }
    for (int i = 0; i < 50; ++i) {  // the first property values come in
      Net->Advance(10);
      Modules->DoTimer();
    }
  }
  void TearDown() override {
    AcqRig::TearDown();
    Services().DeviceFiles = nullptr;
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
      Acq->Tick();
    }
  }
  void Start(const std::string& channel) {
    Doc = NewDocument(channel);
    Acq = std::make_unique<TAcqInfo>(*Doc, Setup(DocumentChannel(*Doc, *Channels)));
    Acq->SetNotify([this](TAcqNotify code, TAcqInfo&) { Notes.push_back(code); });
  }
};

TEST_F(NetworkRun, LinesFollowTheDetectorsAndTheirPointPeriods) {
  Start(kVexnetDefaultChannel);
  ASSERT_EQ(Doc->LineCount(), 2);
  EXPECT_EQ(Doc->LineRc(0).Addr, 3);
  EXPECT_EQ(Doc->LineRc(0).PointPeriod, 100.0f);
  EXPECT_EQ(Doc->LineRc(1).Addr, 6);
  EXPECT_EQ(Doc->LineRc(1).PointPeriod, 40.0f);
  // Long enough for three messages of the slower detector.
  EXPECT_EQ(Get(Doc->Instrument(), TVXIObj::DataWaitTimeout), 10.0f);
  EXPECT_EQ(Acq->Mode(), TDeviceMode::dmVexnet);
}

TEST_F(NetworkRun, InjectionStartsTheRunAndEachDetectorFeedsItsLine) {
  Start(kVexnetDefaultChannel);
  Acq->RunStop();
  ASSERT_EQ(Acq->State(), TAcqState::Armed);
  Run(2);  // data while armed is dropped when the run begins
  Net->Network().Device(5)->Inject();
  Run(11);
  ASSERT_EQ(Acq->State(), TAcqState::Running);

  struct TLine {
    int Index;
    float Period;  // s
    size_t Min, Max;
  };
  // 10 to 11 s of points (those of a packet still being assembled are not yet in).
  for (const TLine& l : {TLine{0, 0.1f, 96, 128}, TLine{1, 0.04f, 224, 288}}) {
    SCOPED_TRACE(l.Index);
    const auto pts = Points(l.Index);
    EXPECT_GE(pts.size(), l.Min);
    EXPECT_LE(pts.size(), l.Max);
    for (size_t i = 0; i < pts.size(); ++i) {
      EXPECT_NEAR(pts[i].X, l.Period * float(i + 1), 1e-3);
      EXPECT_GT(pts[i].Y, -0.1f);
      EXPECT_LT(pts[i].Y, 1.0f);
    }
  }
  // The peak of the first detector's signal at 4 s after the injection.
  const auto pts = Points(0);
  const auto top = std::max_element(pts.begin(), pts.end(), [](auto& a, auto& b) { return a.Y < b.Y; });
  EXPECT_NEAR(top->X, 4.0f, 0.5f);
  EXPECT_NEAR(top->Y, 0.51f, 0.05f);
}

TEST_F(NetworkRun, StartEventsOfDevicesOutsideTheChannelAreIgnored) {
  const std::string detector = ModuleAt(3).DeviceName();
  Channels->AddChannel("Column 1").AddEntry(detector);
  Start("Column 1");
  ASSERT_EQ(Doc->LineCount(), 1);
  Acq->RunStop();
  Net->Network().Device(4)->SendMark();  // the pump is not in this channel
  Run(2);
  EXPECT_EQ(Acq->State(), TAcqState::Armed);
  Net->Network().Device(3)->SendMark();
  Run(1);
  EXPECT_EQ(Acq->State(), TAcqState::Running);
}

TEST_F(NetworkRun, SamplingIntervalRoundsUpToWholeNetworkPeriods) {
  struct TCase {
    float Seconds;
    int Ms;
  };
  for (const TCase& c : {TCase{1.0f, 1000}, TCase{1.03f, 1040}, TCase{0.01f, 40}, TCase{0, 0}}) {
    SCOPED_TRACE(c.Seconds);
    Acq.reset();
    Doc = NewDocument(kVexnetDefaultChannel, [&](TVXObj& inst) { Set(inst, TVXIObj::SamplingInterval, c.Seconds); });
    Acq = std::make_unique<TAcqInfo>(*Doc, Setup(DocumentChannel(*Doc, *Channels)));
    EXPECT_EQ(Acq->SamplingIntervalMs(), c.Ms);
  }
}

}  // namespace
}  // namespace elx::test
