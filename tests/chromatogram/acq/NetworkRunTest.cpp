// Acquisition runs on the simulated instrument network: data lines by the channel's detectors,
// data messages assembled per detector, start events of the channel's devices.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "tests/chromatogram/acq/AcqNetRig.h"

namespace elx::test {
namespace {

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

TEST_F(NetworkRun, AStopOfTheDriverSuspendsTheRunWhichGoesOnWhenTheDataComesAgain) {
  Start(kVexnetDefaultChannel);
  Acq->RunStop();
  Net->Network().Device(5)->Inject();
  Run(8);
  ASSERT_EQ(Acq->State(), TAcqState::Running);
  const auto before = Points(0);
  ASSERT_FALSE(before.empty());

  Net->StopDriver();
  Run(3);
  EXPECT_EQ(Acq->State(), TAcqState::Suspended);
  EXPECT_EQ(Prompts, std::vector<std::string>{"No data from acquisition"});
  EXPECT_NE(std::find(Notes.begin(), Notes.end(), TAcqNotify::Suspended), Notes.end());
  const auto suspended = Points(0);
  Run(20);  // away for a while: nothing comes, nothing more is said
  EXPECT_EQ(Acq->State(), TAcqState::Suspended);
  EXPECT_EQ(Points(0).size(), suspended.size());
  EXPECT_EQ(Prompts.size(), 1u);

  Net->StartDriver();
  Run(12);  // the next try is at most 4 s away; a packet of the first detector takes 3.2 s
  EXPECT_EQ(Acq->State(), TAcqState::Running);
  EXPECT_NE(std::find(Notes.begin(), Notes.end(), TAcqNotify::Resumed), Notes.end());
  const auto after = Points(0);
  ASSERT_GT(after.size(), suspended.size() + 32);
  // The time goes on after the last point before the stop, the pause left out.
  const float lastX = suspended.back().X;
  EXPECT_GT(after[suspended.size()].X, lastX);
  EXPECT_LT(after[suspended.size()].X, lastX + 4);
  for (size_t i = suspended.size() + 1; i < after.size(); ++i) EXPECT_GT(after[i].X, after[i - 1].X);
  EXPECT_EQ(Prompts.size(), 1u);
  EXPECT_EQ(std::count_if(Log.begin(), Log.end(),
                          [](const std::string& l) { return l.find("the instrument network driver stopped") != std::string::npos; }),
            1);
}

// The box that tells of the stop holds nothing: while the operator has not answered, the ticks
// that come meanwhile (the program's tick runs on inside a box) take the data that comes again.
TEST_F(NetworkRun, TheRunGoesOnWhileTheBoxOfTheStopWaitsForTheOperator) {
  Start(kVexnetDefaultChannel);
  Acq->RunStop();
  Net->Network().Device(5)->Inject();
  Run(8);
  ASSERT_EQ(Acq->State(), TAcqState::Running);
  TAcqState whileBoxed = TAcqState::Stopped;
  Services().Prompt = [&](TPromptKind, std::string_view text, TPromptButtons) {
    Prompts.emplace_back(text);
    Net->StartDriver();
    Run(12);  // the ticks inside the box
    whileBoxed = Acq->State();
    return prOK;
  };
  Net->StopDriver();
  Run(3);
  EXPECT_EQ(Prompts, std::vector<std::string>{"No data from acquisition"});
  EXPECT_EQ(whileBoxed, TAcqState::Running);
  EXPECT_EQ(Acq->State(), TAcqState::Running);
}

TEST_F(NetworkRun, AStopOfTheDriverBeforeAnyDataStopsTheRun) {
  Start(kVexnetDefaultChannel);
  Acq->RunStop();
  ASSERT_EQ(Acq->State(), TAcqState::Armed);
  Acq->Start();  // running, no data yet
  ASSERT_EQ(Acq->State(), TAcqState::Running);
  Net->StopDriver();
  for (int i = 0; i < 2; ++i) {
    Net->Advance(1000);
    Acq->Tick();
  }
  EXPECT_EQ(Acq->State(), TAcqState::Stopped);
  EXPECT_EQ(Prompts, std::vector<std::string>{"No data from acquisition"});
}

// Every point of the line follows the one before by the point period: no jump, never back.
void ExpectContinuousAxis(const std::vector<TChromPoint>& pts, float period) {
  for (size_t i = 0; i < pts.size(); ++i)
    if (std::abs(pts[i].X - period * float(i + 1)) > 1e-3f) {
      ADD_FAILURE() << "point " << i << " at " << pts[i].X << " s, expected " << period * float(i + 1);
      return;
    }
}

TEST_F(SteppedNetworkRun, StopKeepsEveryValueReceivedAndTheFilesHoldThem) {
  StartStreaming();
  Run(2);
  // 3.75 s after the start: detector 3 has sent 35 values (a packet and 3), detector 6 90 (two
  // packets and 26), the last messages not yet taken by a tick.
  Advance(750);
  Acq->RunStop();
  ASSERT_EQ(Acq->State(), TAcqState::Stopped);
  struct TLine {
    int Index;
    float Period;
    size_t Count;
  };
  for (const TLine& l : {TLine{0, 0.1f, 35}, TLine{1, 0.04f, 90}}) {
    SCOPED_TRACE(l.Index);
    const auto pts = Points(l.Index);
    EXPECT_EQ(pts.size(), l.Count);
    ExpectContinuousAxis(pts, l.Period);
    const std::string file = TAcqTempFiles::FileName(Dir / "data", kVexnetDefaultChannel, l.Index);
    EXPECT_EQ(std::filesystem::file_size(file), l.Count * 8);
  }
}

TEST_F(SteppedNetworkRun, EachDetectorLineGoesOnFromItsOwnLastPointAfterASuspension) {
  StartStreaming();
  Run(1);
  Advance(450);  // 2.45 s: detector 3 at 2.0 s, detector 6 at 2.4 s
  Acq->SuspendResume();
  ASSERT_EQ(Acq->State(), TAcqState::Suspended);
  // Every value received before the suspension is in.
  ASSERT_EQ(Points(0).size(), 20u);
  ASSERT_EQ(Points(1).size(), 60u);
  Run(3);  // nothing is taken while suspended
  EXPECT_EQ(Points(0).size(), 20u);
  EXPECT_EQ(Points(1).size(), 60u);
  Advance(300);
  Acq->SuspendResume();
  ASSERT_EQ(Acq->State(), TAcqState::Running);
  Run(4);
  Acq->Stop();
  for (int line : {0, 1}) {
    SCOPED_TRACE(line);
    const auto pts = Points(line);
    EXPECT_GT(pts.size(), line == 0 ? 50u : 150u);
    ExpectContinuousAxis(pts, line == 0 ? 0.1f : 0.04f);
  }
}

TEST_F(SteppedNetworkRun, SamplingIntervalKeepsAboutOnePointPerIntervalOnEachLine) {
  Doc = NewDocument(kVexnetDefaultChannel, [](TVXObj& inst) { Set(inst, TVXIObj::SamplingInterval, 1.0f); });
  Acq = std::make_unique<TAcqInfo>(*Doc, Setup(DocumentChannel(*Doc, *Channels)));
  Acq->RunStop();
  Net->Network().Device(3)->SendMark();
  for (int addr : {3, 6}) Net->Network().Device(addr)->SetStreaming(true);
  Run(21);
  Acq->Stop();
  for (int line : {0, 1}) {
    SCOPED_TRACE(line);
    const auto pts = Points(line);
    EXPECT_GE(pts.size(), 19u);
    EXPECT_LE(pts.size(), 21u);
    for (size_t i = 1; i < pts.size(); ++i) {
      EXPECT_GE(pts[i].X - pts[i - 1].X, 0.999f) << i;
      EXPECT_LE(pts[i].X - pts[i - 1].X, 1.101f) << i;
    }
  }
}

}  // namespace
}  // namespace elx::test
