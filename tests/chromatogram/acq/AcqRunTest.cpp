// Acquisition runs on a detector that sends serial frames: starting, points and their times,
// the sampling gate, suspending, the data timeout, the end of the analysis, the questions and
// refusals, the temporary files and a plug-in source.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>

#include "tests/chromatogram/acq/AcqRig.h"

namespace elx::test {
namespace {

using N = std::vector<TAcqNotify>;
using enum TAcqNotify;

TEST_F(AcqRig, RunFromStartEventToStop) {
  TAcqInfo& acq = Acquire();
  ASSERT_EQ(Doc->LineCount(), 1);
  EXPECT_EQ(acq.Mode(), TDeviceMode::dmPasive);

  acq.RunStop();
  EXPECT_EQ(acq.State(), TAcqState::Armed);
  EXPECT_EQ(Notes, (N{Started}));
  ASSERT_NE(Port, nullptr);
  EXPECT_TRUE(Port->Opened);
  EXPECT_EQ(Port->Name, Passive().PortName());
  // Data before the start event is not taken.
  Send(1, 1);
  EXPECT_TRUE(Points(0).empty());

  Port->Receive(Frame(1, 78, {}));
  EXPECT_EQ(acq.State(), TAcqState::Running);
  Send(1, 2, 1, 1);
  const auto pts = Points(0);
  ASSERT_EQ(pts.size(), 64u);
  for (size_t i = 0; i < pts.size(); ++i) {
    EXPECT_FLOAT_EQ(pts[i].X, 0.04f * float(i + 1));  // the line's point period, 40 ms
    EXPECT_EQ(pts[i].Y, float(i + 1));
  }
  EXPECT_EQ(Notes, (N{Started, Started, NewData, NewData}));
  ASSERT_EQ(acq.NewPoints().size(), 32u);  // the last packet's
  EXPECT_EQ(acq.NewPoints().back().Y, 64.0f);

  acq.RunStop();
  EXPECT_EQ(Prompts, std::vector<std::string>{"Really stop the aquisition?"});
  EXPECT_EQ(acq.State(), TAcqState::Stopped);
  EXPECT_EQ(Notes.back(), Stopped);
  EXPECT_FALSE(Port->Opened);
  EXPECT_NE(Get(Doc->Sample(), TVXAObj::DateTime), 0);
}

TEST_F(AcqRig, ZeroOffsetAndMultiplierApply) {
  TAcqInfo& acq = Acquire();
  Doc->LineRc(0).Multiplier = 2;
  acq.ZeroOffset = 0.5f;
  StartRun();
  Send(1, 1, 1, 1);
  EXPECT_EQ(Points(0).front().Y, 1.5f);
}

TEST_F(AcqRig, SourcesFeedTheirLinesAndUnknownSourcesLineZero) {
  // A channel of three detectors: a line for each, by address.
  AddPassiveChannel("Three", {9, 11, 13});
  Doc = NewDocument("Three");
  ASSERT_EQ(Doc->LineCount(), 3);
  EXPECT_EQ(Doc->LineRc(0).Addr, 9);
  EXPECT_EQ(Doc->LineRc(1).Addr, 11);
  EXPECT_EQ(Doc->LineRc(2).Addr, 13);
  Acq = std::make_unique<TAcqInfo>(*Doc, Setup(DocumentChannel(*Doc, *Channels)));
  StartRun();
  EXPECT_EQ(Port->Name, "ttyS1");
  Send(11, 1, 100, 0);
  Send(77, 1, 5, 0);  // no line has this address
  EXPECT_EQ(Points(1).size(), 32u);
  EXPECT_EQ(Points(1).front().Y, 100.0f);
  EXPECT_EQ(Points(0).size(), 32u);
  EXPECT_EQ(Points(0).front().Y, 5.0f);
  EXPECT_TRUE(Points(2).empty());
}

TEST_F(AcqRig, SamplingGateKeepsAboutOnePointPerInterval) {
  Acquire([](TVXObj& inst) { Set(inst, TVXIObj::SamplingInterval, 1.0f); });
  StartRun();
  Send(1, 25);  // 800 points of 40 ms: 32 s
  const auto pts = Points(0);
  ASSERT_GE(pts.size(), 31u);
  ASSERT_LE(pts.size(), 33u);
  for (size_t i = 1; i < pts.size(); ++i) {
    EXPECT_GE(pts[i].X - pts[i - 1].X, 0.999f);
    EXPECT_LE(pts[i].X - pts[i - 1].X, 1.041f);
  }
}

TEST_F(AcqRig, ResumedRunContinuesTheTimeOfTheSuspendedOne) {
  TAcqInfo& acq = Acquire();
  StartRun();
  Send(1, 94);  // 3008 points: 120.32 s
  const float last = Points(0).back().X;
  EXPECT_NEAR(last, 120.32f, 1e-3);

  acq.SuspendResume();
  EXPECT_EQ(Prompts.back(), "Really suspend acquisition");
  EXPECT_EQ(acq.State(), TAcqState::Suspended);
  EXPECT_EQ(Notes.back(), Suspended);
  Send(1, 1);  // while suspended nothing is taken
  EXPECT_EQ(Points(0).size(), 3008u);

  acq.SuspendResume();
  EXPECT_EQ(acq.State(), TAcqState::Running);
  EXPECT_EQ(Notes.back(), Resumed);
  Send(1, 1);
  const auto pts = Points(0);
  ASSERT_EQ(pts.size(), 3040u);
  EXPECT_NEAR(pts[3008].X, last + 0.04f, 1e-3);
}

// Every point of the line follows the one before by the point period: no jump, never back.
void ExpectContinuousAxis(const std::vector<TChromPoint>& pts, float period) {
  for (size_t i = 0; i < pts.size(); ++i)
    if (std::abs(pts[i].X - period * float(i + 1)) > 1e-3f) {
      ADD_FAILURE() << "point " << i << " at " << pts[i].X << " s, expected " << period * float(i + 1);
      return;
    }
}

TEST_F(AcqRig, EveryLineGoesOnFromItsOwnLastPointAfterASuspension) {
  AddPassiveChannel("Two", {9, 11});
  TAcqInfo& acq = AcquireOn("Two");
  StartRun();
  // The first detector is ahead when the second sends last, then the other way round.
  Send(9, 4);
  Send(11, 1);
  EXPECT_NEAR(Points(0).back().X, 5.12f, 1e-3);
  EXPECT_NEAR(Points(1).back().X, 1.28f, 1e-3);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    acq.SuspendResume();
    EXPECT_EQ(acq.State(), TAcqState::Suspended);
    Send(9, 1);  // while suspended nothing is taken
    acq.SuspendResume();
    EXPECT_EQ(acq.State(), TAcqState::Running);
    Send(9, 1);
    Send(11, round == 0 ? 5 : 1);
  }
  ASSERT_EQ(Points(0).size(), 6u * 32u);
  ASSERT_EQ(Points(1).size(), 7u * 32u);
  ExpectContinuousAxis(Points(0), 0.04f);
  ExpectContinuousAxis(Points(1), 0.04f);
}

TEST_F(AcqRig, SamplingGateKeepsAboutOnePointPerIntervalOnEveryLine) {
  AddPassiveChannel("Two", {9, 11});
  TAcqInfo& acq = AcquireOn("Two", [](TVXObj& inst) { Set(inst, TVXIObj::SamplingInterval, 1.0f); });
  StartRun();
  // 25 frames from each detector (32 s), with a suspension half-way.
  for (int f = 0; f < 25; ++f) {
    Send(9, 1, 1, 1, 0);
    Send(11, 1);
    if (f == 12) {
      acq.SuspendResume();
      acq.SuspendResume();
    }
  }
  EXPECT_EQ(acq.State(), TAcqState::Running);
  for (int line : {0, 1}) {
    SCOPED_TRACE(line);
    const auto pts = Points(line);
    EXPECT_GE(pts.size(), 31u);
    EXPECT_LE(pts.size(), 33u);
    for (size_t i = 1; i < pts.size(); ++i) {
      EXPECT_GE(pts[i].X - pts[i - 1].X, 0.999f) << i;
      EXPECT_LE(pts[i].X - pts[i - 1].X, 1.041f) << i;
    }
  }
}

TEST_F(AcqRig, StopKeepsTheValuesOfAFrameBegunAndTheFileHoldsThem) {
  TAcqInfo& acq = Acquire();
  StartRun();
  Send(1, 1);
  // A frame that no tick has taken yet, and the next one on its way: 16 whole values and a
  // byte of the 17th.
  Port->Receive(Frame(1, 79, Values(33, 1)));
  const auto frame = Frame(1, 79, Values(65, 1));
  Port->Receive({frame.begin(), frame.begin() + TSerialFramer::kValuesAt + 16 * 4 + 1});
  Notes.clear();
  acq.RunStop();
  ASSERT_EQ(acq.State(), TAcqState::Stopped);
  const auto pts = Points(0);
  ASSERT_EQ(pts.size(), 80u);
  for (size_t i = 0; i < pts.size(); ++i) EXPECT_EQ(pts[i].Y, float(i + 1));
  ExpectContinuousAxis(pts, 0.04f);
  EXPECT_EQ(Notes, (N{NewData, NewData, Stopped}));
  const std::string file = TAcqTempFiles::FileName(Dir / "data", kPassiveDefaultChannel, 0);
  EXPECT_EQ(std::filesystem::file_size(file), 80u * 8u);

  // A frame begun and whole frames not yet taken, at the end of the analysis.
  Acq.reset();
  Notes.clear();
  TAcqInfo& timed = Acquire([](TVXObj& inst) { Set(inst, TVXIObj::Duration, 2.0f); });
  StartRun();
  Port->Receive(Frame(1, 79, Values(1, 1)));
  Port->Receive(Frame(1, 79, Values(33, 1)));
  Port->Receive({frame.begin(), frame.begin() + TSerialFramer::kValuesAt + 4});
  Clock += 2000;
  timed.Tick();
  EXPECT_EQ(timed.State(), TAcqState::Stopped);
  EXPECT_EQ(Points(0).size(), 65u);
}

TEST_F(AcqRig, UnusableValuesAreSkippedAndLoggedWhileTheRunGoesOn) {
  struct TCase {
    const char* Name;
    float Value, Multiplier, Zero;
    const char* Y;  // as logged
  };
  const TCase cases[] = {
      {"not a number", std::numeric_limits<float>::quiet_NaN(), 1, 0, "NAN"},
      {"infinite", std::numeric_limits<float>::infinity(), 1, 0, "INF"},
      {"minus infinite", -std::numeric_limits<float>::infinity(), 1, 0, "-INF"},
      {"infinite by the multiplier", 3e38f, 10, 0, "INF"},
      {"infinite by the zero offset", -3e38f, 1, 3e38f, "-INF"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Acq.reset();
    Log.clear();
    TAcqInfo& acq = Acquire();
    Set(*Doc->LineRc(0).Line, TVXADObj::DataName, std::string("UV"));
    Doc->LineRc(0).Multiplier = c.Multiplier;
    acq.ZeroOffset = c.Zero;
    StartRun();
    auto v = Values(1, 0);
    v[4] = c.Value;
    Port->Receive(Frame(1, 79, v));
    Clock += 1000;
    acq.Tick();
    Send(1, 1, 1, 0);
    EXPECT_EQ(acq.State(), TAcqState::Running);
    const auto pts = Points(0);
    EXPECT_EQ(pts.size(), 63u);
    // The skipped value leaves its time empty; the run's time goes on.
    EXPECT_NEAR(pts[3].X, 0.16f, 1e-4);
    EXPECT_NEAR(pts[4].X, 0.24f, 1e-4);
    EXPECT_NEAR(pts.back().X, 2.56f, 1e-3);
    EXPECT_EQ(acq.SkippedPoints(), 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{std::string("ERR: Acquisition ") + kPassiveDefaultChannel +
                                            ": line 0 \"UV\": point 4 (X 0.2 s, Y " + c.Y +
                                            ") skipped: value not finite"});
  }
}

TEST_F(AcqRig, ManySkippedPointsAreCountedInALogLineAMinute) {
  TAcqInfo& acq = Acquire();
  Set(*Doc->LineRc(0).Line, TVXADObj::DataName, std::string());
  StartRun();
  const auto bad = Frame(1, 79, std::vector<float>(32, std::numeric_limits<float>::quiet_NaN()));
  auto tick = [&] {
    Port->Receive(bad);
    Send(1, 1);  // and good values
  };
  tick();
  for (int s = 0; s < 60; ++s) tick();  // a minute
  tick();
  acq.Stop();
  std::vector<std::string> lines;
  for (const std::string& l : Errors()) lines.push_back(l.substr(l.find(": line")));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       ": line 0: 32 points skipped, the first point 0 (X 0.04 s, Y NAN): value not finite",
                       ": line 0: 1920 points skipped, the first point 32 (X 2.6 s, Y NAN): value not finite",
                       ": line 0: 32 points skipped, the first point 1952 (X 156.2 s, Y NAN): value not finite",
                   }));
  EXPECT_EQ(acq.SkippedPoints(), 62 * 32);
  EXPECT_EQ(Points(0).size(), 62u * 32u);
}

TEST_F(AcqRig, SilentDetectorSuspendsARunWithDataAndStopsOneWithout) {
  struct TCase {
    const char* Name;
    bool WithData;
    bool Simulating;
    TAcqState After;
  };
  const TCase cases[] = {
      {"with data", true, false, TAcqState::Suspended},
      {"without data", false, false, TAcqState::Stopped},
      {"simulating", false, true, TAcqState::Running},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Prompts.clear();
    Acq.reset();
    ChromOptions().SimulatingData = c.Simulating;
    TAcqInfo& acq = Acquire([](TVXObj& inst) { Set(inst, TVXIObj::DataWaitTimeout, 2.0f); });
    StartRun();
    if (c.WithData) Send(1, 1, 1, 1, 0);
    Clock += 2500;
    acq.Tick();
    EXPECT_EQ(acq.State(), c.After);
    EXPECT_TRUE(acq.TimedOut());
    if (c.Simulating) {
      // The made-up signal: a sine of one minute's period between 0 and 1, a tick's worth.
      EXPECT_TRUE(Prompts.empty());
      const auto pts = Points(0);
      ASSERT_EQ(pts.size(), 25u);
      for (const auto& p : pts) EXPECT_NEAR(p.Y, (std::sin(2 * std::numbers::pi * p.X / 60) + 1) / 2, 1e-5);
    } else {
      EXPECT_EQ(Prompts, std::vector<std::string>{"No data from acquisition"});
    }
  }
}

TEST_F(AcqRig, DurationEndsTheRunAndZeroMeansNoEnd) {
  for (float duration : {2.0f, 0.0f}) {
    SCOPED_TRACE(duration);
    Acq.reset();
    TAcqInfo& acq = Acquire([duration](TVXObj& inst) { Set(inst, TVXIObj::Duration, duration); });
    StartRun();
    Send(1, 1, 1, 1, 1000);
    Send(1, 1, 1, 1, 1500);
    EXPECT_EQ(acq.State(), duration != 0 ? TAcqState::Stopped : TAcqState::Running);
  }
}

TEST_F(AcqRig, StartAsksOrRefuses) {
  // A document without a channel has nothing to acquire from.
  Doc = NewDocument("No such channel");
  Acq = std::make_unique<TAcqInfo>(*Doc, Setup(DocumentChannel(*Doc, *Channels)));
  Acq->RunStop();
  EXPECT_EQ(Prompts, std::vector<std::string>{"Unspecified device for current channel"});
  EXPECT_EQ(Acq->State(), TAcqState::Stopped);

  // Another window acquires on the same port.
  Prompts.clear();
  Acq.reset();
  Doc = NewDocument(kPassiveDefaultChannel);
  TAcqSetup busy = Setup(DocumentChannel(*Doc, *Channels));
  std::string asked;
  busy.PortBusy = [&](const std::string& port) {
    asked = port;
    return true;
  };
  Acq = std::make_unique<TAcqInfo>(*Doc, busy);
  Acq->RunStop();
  EXPECT_EQ(asked, Passive().PortName());
  EXPECT_EQ(Prompts, std::vector<std::string>{"Acquisition is already running"});
  EXPECT_EQ(Acq->State(), TAcqState::Stopped);

  // Data acquired before: kept when the operator says no, dropped when yes.
  Prompts.clear();
  Acq.reset();
  TAcqInfo& acq = Acquire();
  StartRun();
  Send(1, 1);
  acq.Stop();
  Prompts.clear();
  Notes.clear();
  Answer = prNo;
  acq.RunStop();
  EXPECT_EQ(Prompts, std::vector<std::string>{"Discard already acquired data?"});
  EXPECT_EQ(acq.State(), TAcqState::Stopped);
  EXPECT_EQ(Points(0).size(), 32u);
  Answer = prYes;
  acq.RunStop();
  EXPECT_EQ(acq.State(), TAcqState::Armed);
  EXPECT_TRUE(Points(0).empty());
  EXPECT_EQ(Notes, (N{DataDiscarded, Started}));
}

TEST_F(AcqRig, ClosingAsksToAbortARunningAcquisition) {
  TAcqInfo& acq = Acquire();
  StartRun();
  Answer = prNo;
  EXPECT_FALSE(acq.ConfirmClose());
  EXPECT_EQ(Prompts, std::vector<std::string>{"Abort acquisition?"});
  EXPECT_EQ(acq.State(), TAcqState::Running);
  Answer = prYes;
  Prompts.clear();
  acq.ConfirmClose();
  EXPECT_EQ(acq.State(), TAcqState::Stopped);
  EXPECT_EQ(Prompts.front(), "Abort acquisition?");
}

TEST_F(AcqRig, LinesWriteIntoTemporaryFilesThatGoWithTheDocument) {
  Acquire();
  StartRun();
  Send(1, 2);
  const std::string file = TAcqTempFiles::FileName(Dir / "data", kPassiveDefaultChannel, 0);
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(std::filesystem::file_size(file), 64u * 8u);

  // A second acquisition of the channel cannot have the files.
  auto other = NewDocument(kPassiveDefaultChannel);
  try {
    TAcqInfo second(*other, Setup(DocumentChannel(*other, *Channels)));
    FAIL() << "a second acquisition of the channel was created";
  } catch (const EAcqAlreadyOpened& e) {
    EXPECT_EQ(std::string(e.what()), std::string("Acquisition window already opened for ") + kPassiveDefaultChannel);
  }

  // Saved, the document holds its points; freed, its files are gone.
  Acq->Stop();
  const std::string saved = Dir / "run.VXF";
  Doc->FileObj().SaveToFile(saved);
  Acq.reset();
  Doc.reset();
  EXPECT_FALSE(std::filesystem::exists(file));
  TAcqData back(saved, TDataFile::dmOpen);
  ASSERT_EQ(back.LineCount(), 1);
  EXPECT_EQ(back.LinePoints(0).size(), 64u);
}

// A plug-in that hands out the points it was given and wants a poll byte written.
class TFakePlugin : public IAcqPlugin {
 public:
  std::vector<std::pair<float, float>>* Pending;
  int Started = 0;
  explicit TFakePlugin(std::vector<std::pair<float, float>>* pending) : Pending(pending) {}
  int Init() override { return 0; }
  void SetPort(const std::string&) override {}
  void Start() override { ++Started; }
  void Stop() override {}
  void Feed(uint8_t) override {}
  bool NextPoint(float& x, float& y) override {
    if (Pending->empty()) return false;
    x = Pending->front().first;
    y = Pending->front().second;
    Pending->erase(Pending->begin());
    return true;
  }
  std::vector<uint8_t> BytesToSend() override { return {0x05}; }
};

// A channel of one detector behind the plug-in "fake", on port ttyS9.
class PluginRun : public AcqRig {
 protected:
  std::vector<std::pair<float, float>> Pending;
  std::string Wanted;

  void SetUp() override {
    AcqRig::SetUp();
    TModule& m = Modules->CreateModule(12);
    m.SetDeviceName("Ext");
    m.SetDeviceMode(TDeviceMode::dmExtDev);
    m.SetDeviceType(TDeviceType::dtDetector);
    Set(*m.Record(), TVXDRObj::ExtDevDrvName, std::string("fake"));
    Set(*m.Record(), TVXDRObj::DevicePortName, std::string("ttyS9"));
    Channels->AddChannel("Ext channel").AddEntry("Ext");
    Doc = NewDocument("Ext channel");
  }
  TAcqSetup PluginSetup() {
    TAcqSetup s = Setup(DocumentChannel(*Doc, *Channels));
    s.FindPlugin = [this](const std::string& name) -> std::unique_ptr<IAcqPlugin> {
      Wanted = name;
      return std::make_unique<TFakePlugin>(&Pending);
    };
    return s;
  }
  // Armed, then started by a second start (a plug-in sends no start event).
  void StartPlugin() {
    Acq = std::make_unique<TAcqInfo>(*Doc, PluginSetup());
    Acq->RunStop();
    Acq->Start();
    ASSERT_EQ(Acq->State(), TAcqState::Running);
  }
};

TEST_F(PluginRun, PluginDeliversPointsOfLineZero) {
  ASSERT_EQ(Doc->LineCount(), 1);
  // No plug-in of that name: the acquisition cannot be made.
  EXPECT_THROW((TAcqInfo{*Doc, Setup(DocumentChannel(*Doc, *Channels))}), EAcqInfo);

  StartPlugin();
  EXPECT_EQ(Wanted, "fake");
  Pending = {{0.5f, 1}, {1.0f, 2}};
  Acq->Tick();
  const auto pts = Points(0);
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_EQ(pts[1].X, 1.0f);
  EXPECT_EQ(pts[1].Y, 2.0f);
  EXPECT_FALSE(Port->Out.empty());  // the plug-in's poll went out on its port
}

TEST_F(PluginRun, TimesGoingBackOrUnusableAreSkippedAndLogged) {
  StartPlugin();
  Set(*Doc->LineRc(0).Line, TVXADObj::DataName, std::string());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Pending = {{0.5f, 1}, {1.0f, 2}, {0.7f, 3}, {1.0f, 4}, {nan, 5}, {1.5f, 6}};
  Acq->Tick();
  EXPECT_EQ(Acq->State(), TAcqState::Running);
  const auto pts = Points(0);
  ASSERT_EQ(pts.size(), 4u);
  EXPECT_EQ(pts[2].X, 1.0f);  // the same time again is no step back
  EXPECT_EQ(pts[3].X, 1.5f);
  EXPECT_EQ(pts[3].Y, 6.0f);
  EXPECT_EQ(Errors(), (std::vector<std::string>{
                     "ERR: Acquisition Ext channel: line 0: point 2 (X 0.7 s, Y 3) skipped: time before the "
                     "line's last point at 1 s",
                     "ERR: Acquisition Ext channel: line 0: point 3 (X NAN s, Y 5) skipped: time not finite",
                 }));
}

}  // namespace
}  // namespace elx::test
