// The timer service on a simulated millisecond clock.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/Settings.h"
#include "app/MainTick.h"
#include "app/Timers.h"
#include "core/Services.h"
#include "tests/TestUtil.h"

namespace elx {
namespace {

constexpr int64_t kStart = int64_t(1) << 40;  // far from 0, as on a machine that has run a while

// A periodic job that counts its calls and can do more inside them.
struct TJob {
  int Calls = 0;
  std::function<void(TTimerProc&)> Inside;
  void Tick(TTimerProc& p) {
    ++Calls;
    if (Inside) Inside(p);
  }
  void Other(TTimerProc&) {}
  TTimerCallback Callback() { return TTimerCallback::Of<&TJob::Tick>(this); }
};

class TimersTest : public ::testing::Test {
 protected:
  int64_t Now = kStart;
  TScopedServices Scope{TVXServices{.Ticks = [this] { return Now; }}};
  TTimers T{false};

  // One main tick a second, `seconds` times.
  void Run(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      Now += 1000;
      T.DoTimers();
    }
  }
};

TEST_F(TimersTest, EntriesFireOnTheirPeriods) {
  TJob processor, addressServer;
  T.AddTimer(1000, processor.Callback());
  T.AddTimer(4000, addressServer.Callback());
  Now += 999;
  T.DoTimers();
  EXPECT_EQ(processor.Calls, 0);  // due one period after it was added
  Now -= 999;
  Run(12);
  EXPECT_EQ(processor.Calls, 12);
  EXPECT_EQ(addressServer.Calls, 3);
}

TEST_F(TimersTest, AnEntryThatFellBehindCatchesUpOnePeriodPerTick) {
  TJob job;
  TTimerProc& p = T.AddTimer(1000, job.Callback());
  Now += 3500;  // three periods due
  for (int expected : {1, 2, 3, 3, 3}) {
    T.DoTimers();  // the clock stands still
    EXPECT_EQ(job.Calls, expected);
  }
  EXPECT_EQ(p.Due(), kStart + 4000);
}

TEST_F(TimersTest, RemovedEntriesStopAndGoAtTheNextWalk) {
  TJob a, b, c;
  T.AddTimer(1000, a.Callback());
  T.AddTimer(1000, b.Callback());
  T.AddTimer(1000, b.Callback());
  T.AddTimer(1000, c.Callback());
  c.Inside = [&](TTimerProc&) { T.RemoveTimer(c.Callback()); };  // removes itself
  T.RemoveTimer(b.Callback());  // the first of the two
  T.RemoveTimer(TTimerCallback::Of<&TJob::Other>(&a));  // another method of a: nothing
  TJob stranger;
  T.RemoveTimer(stranger.Callback());  // unknown: nothing
  EXPECT_EQ(T.Count(), 4u);
  Run(3);
  EXPECT_EQ(a.Calls, 3);
  EXPECT_EQ(b.Calls, 3);  // the second entry of b
  EXPECT_EQ(c.Calls, 1);
  EXPECT_EQ(T.Count(), 2u);
}

TEST_F(TimersTest, ANestedWalkNeitherSkipsNorFreesARunningEntry) {
  // A callback that processes events lets the main tick run DoTimers inside it. There it removes
  // itself and the entry before it; the entries after it must still fire once in the outer walk,
  // and its own entry must stay alive until it returns.
  TJob before, busy, after;
  T.AddTimer(1000, before.Callback());
  T.AddTimer(1000, busy.Callback());
  T.AddTimer(1000, after.Callback());
  int nestedPeriod = 0;
  busy.Inside = [&](TTimerProc& self) {
    T.RemoveTimer(busy.Callback());
    T.RemoveTimer(before.Callback());
    T.DoTimers();  // nested
    nestedPeriod = self.Period();  // still there
  };
  Run(1);
  EXPECT_EQ(before.Calls, 1);
  EXPECT_EQ(busy.Calls, 1);
  EXPECT_EQ(after.Calls, 1);
  EXPECT_EQ(nestedPeriod, 1000);
  EXPECT_EQ(T.Count(), 3u);  // marked only: the outer walk had passed both
  Run(2);
  EXPECT_EQ(T.Count(), 1u);  // deleted by the next walk
  EXPECT_EQ(before.Calls, 1);
  EXPECT_EQ(busy.Calls, 1);
  EXPECT_EQ(after.Calls, 3);
}

TEST_F(TimersTest, EntriesAddedDuringAWalkJoinIt) {
  TJob first, added;
  T.AddTimer(1000, first.Callback());
  first.Inside = [&](TTimerProc&) {
    if (first.Calls == 1) T.AddTimer(0, added.Callback());  // due at once
  };
  Run(1);
  EXPECT_EQ(added.Calls, 1);
}

TEST_F(TimersTest, ACallbackWithoutCodeIsRefused) {
  try {
    T.AddTimer(1000, TTimerCallback{});
    ADD_FAILURE() << "no error";
  } catch (const ETimers& e) {
    EXPECT_STREQ(e.what(), "TTimerProc.Create ADoTimer = nil");
  }
  EXPECT_EQ(T.Count(), 0u);
}

TEST(TimerCallback, SameMethodOfTheSameObject) {
  TJob a, b;
  EXPECT_TRUE(a.Callback().SameAs(a.Callback()));
  EXPECT_FALSE(a.Callback().SameAs(b.Callback()));
  EXPECT_FALSE(a.Callback().SameAs(TTimerCallback::Of<&TJob::Other>(&a)));
}

TEST(TimerInterval, PersistedInTheSystemIniFile) {
  test::TTempDir dir;
  const std::string ini = (dir.Path() / "Elutrix.INI").string();
  SetSystemIniFileName(ini);
  {
    TTimers t;
    EXPECT_EQ(t.TimerInterval(), 100);  // the default
    t.SetTimerInterval(250);
  }
  std::ifstream in(ini);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("[Timers]"), std::string::npos);
  EXPECT_NE(text.str().find("TimerInterval=250"), std::string::npos);
  EXPECT_EQ(TTimers().TimerInterval(), 250);
  SetSystemIniFileName("");
}

}  // namespace
}  // namespace elx

namespace elx {
namespace {

class MainTickTest : public TimersTest {
 protected:
  std::string DefaultApplication = "AAA";
  bool Detecting = false;
  int Opened = 0, DeviceWork = 0;
  std::function<void()> InDeviceWork;
  test::TRecordingServices Recorded;  // the log
  TMainTick Main{{.DefaultApplication = [this] { return DefaultApplication; },
                  .DetectionRunning = [this] { return Detecting; },
                  .OpenAnalyser = [this] { ++Opened; },
                  .DeviceTimerWork =
                      [this] {
                        ++DeviceWork;
                        if (InDeviceWork) InDeviceWork();
                      }},
                 T};

  void SetUp() override { Services().Ticks = [this] { return Now; }; }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      Now += 1000;
      Main.Tick();
    }
  }
};

TEST_F(MainTickTest, TheAnalyserOpensOnceFromTheThirdTickWhenNoDetectionRuns) {
  struct {
    const char* Name;
    std::string App;
    int DetectingUntil;  // ticks during which a detection runs
    int OpensAtTick;     // 0: never
  } rows[] = {
      {"default application", "AAA", 0, 3},
      {"waits for the detection", "AAA", 5, 6},
      {"another application", "", 0, 0},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.Name);
    TTimers timers(false);
    DefaultApplication = r.App;
    Opened = 0;
    TMainTick main{{.DefaultApplication = [this] { return DefaultApplication; },
                    .DetectionRunning = [this] { return Detecting; },
                    .OpenAnalyser = [this] { ++Opened; }},
                   timers};
    int openedAt = 0;
    for (int tick = 1; tick <= 10; ++tick) {
      Detecting = tick <= r.DetectingUntil;
      main.Tick();
      if (Opened == 1 && openedAt == 0) openedAt = tick;
    }
    EXPECT_EQ(openedAt, r.OpensAtTick);
    EXPECT_EQ(Opened, r.OpensAtTick ? 1 : 0);  // tried once per run
    EXPECT_TRUE(main.AutoOpenDone());
  }
}

TEST_F(MainTickTest, EveryTickRunsTheDeviceWorkThenTheTimers) {
  TJob window;
  T.AddTimer(1000, window.Callback());
  Ticks(5);
  EXPECT_EQ(DeviceWork, 5);
  EXPECT_EQ(window.Calls, 5);
  Main.SetClosing(true);
  Ticks(2);
  EXPECT_EQ(DeviceWork, 5);
  EXPECT_EQ(window.Calls, 5);
  EXPECT_EQ(Main.Count(), 5);
  Main.SetClosing(false);
  Ticks(200);
  EXPECT_EQ(Main.Count(), 100);  // the counter stops
}

TEST_F(MainTickTest, ATickInsideTheDeviceWorkSkipsItAndSaysSo) {
  TJob window;
  T.AddTimer(1000, window.Callback());
  InDeviceWork = [this] {
    InDeviceWork = nullptr;
    Now += 1000;
    Main.Tick();  // the device work let events run, and the main timer fired
  };
  Ticks(1);
  EXPECT_EQ(DeviceWork, 1);
  EXPECT_EQ(window.Calls, 2);  // the nested tick still ran the timers
  EXPECT_EQ(Recorded.LogLines, std::vector<std::string>{"vxmaglob.vxMDoTimer tried to call recursively"});
}

TEST_F(MainTickTest, ManyTicksInsideOneDeviceTickAreSaidOnce) {
  TJob window;
  T.AddTimer(1000, window.Callback());
  int nested = 0;
  InDeviceWork = [this, &nested] {
    if (nested > 0) return;
    for (nested = 1; nested <= 5; ++nested) {
      Now += 1000;
      Main.Tick();  // a detection waits, the main timer goes on firing
    }
  };
  Ticks(1);
  EXPECT_EQ(window.Calls, 6);
  EXPECT_EQ(Recorded.LogLines, std::vector<std::string>{"vxmaglob.vxMDoTimer tried to call recursively"});
  // The next device tick that waits is said again.
  nested = 0;
  Ticks(1);
  EXPECT_EQ(Recorded.LogLines.size(), 2u);
}

TEST_F(MainTickTest, ARepeatingFailureOfTheDeviceWorkIsToldOnceAndTheTimersStillRun) {
  TJob window;
  T.AddTimer(1000, window.Callback());
  std::vector<std::string> prompts;
  Services().Prompt = [&](TPromptKind, std::string_view text, TPromptButtons) {
    prompts.emplace_back(text);
    return prOK;
  };
  std::string failure;
  InDeviceWork = [&] {
    if (!failure.empty()) throw std::runtime_error(failure);
  };
  failure = "the instrument network driver stopped: the connection to the driver was lost";
  Ticks(5);
  failure = "another failure";
  Ticks(2);
  failure.clear();
  Ticks(2);  // the device work goes through again
  failure = "another failure";
  Ticks(3);

  EXPECT_EQ(window.Calls, 12);  // every tick ran the timers
  const std::vector<std::string> told = {"the instrument network driver stopped: the connection to the driver was lost",
                                         "another failure", "another failure"};
  EXPECT_EQ(prompts, told);
  std::vector<std::string> logged;
  for (const std::string& t : told) logged.push_back("ERR: " + t);
  EXPECT_EQ(Recorded.LogLines, logged);
}

}  // namespace
}  // namespace elx
