// The order of start-up and shutdown, with every step a recording fake.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/Lifecycle.h"

namespace elx {
namespace {

// Fake for every lifecycle step. Each call adds its name to Calls, and the step named in Failing
// throws a runtime_error whose text is that name plus " failed". Report collects the texts it is
// given, so one table row can check the order, the status and the messages together.
struct TRecorder {
  std::vector<std::string> Calls;
  std::string Failing;      // the step that throws
  bool HandsOver = false;   // a program already runs
  // Texts that the lifecycle passes to Report. The table expects none when no step fails, and
  // otherwise exactly one: the failing step's exception text.
  std::vector<std::string> Reports;

  // The returned function captures this, so it must not outlive the recorder. Each test keeps its
  // recorder alive across the whole RunLifecycle call.
  std::function<void()> Rec(const std::string& name) {
    return [this, name] {
      Calls.push_back(name);
      if (name == Failing) throw std::runtime_error(name + " failed");
    };
  }
  TLifecycleSteps Steps() {
    TLifecycleSteps s;
    s.DefineEnvironment = Rec("environment");
    s.OpenLog = Rec("open log");
    // HandOver and RunLoop must return a value, so they wrap a recording call instead of being
    // one. The failure check still reaches them through Rec.
    s.HandOver = [this] {
      Rec("hand over")();
      return HandsOver;
    };
    s.CreateMainWindow = Rec("main window");
    s.LoadOptions = Rec("load options");
    s.StartDevices = Rec("start devices");
    s.BuildMenus = Rec("menus");
    s.ShowMainWindow = Rec("show");
    s.RunLoop = [this] {
      Rec("run")();
      return 0;
    };
    s.FreeAnalyser = Rec("free analyser");
    s.SaveOptions = Rec("save options");
    s.StopDevices = Rec("stop devices");
    s.DestroyMainWindow = Rec("destroy main window");
    s.FreeTimers = Rec("free timers");
    s.CloseLog = Rec("close log");
    s.Report = [this](const std::string& text) { Reports.push_back(text); };
    return s;
  }
};

using TCalls = std::vector<std::string>;

// Each row gives the failing step (empty for none), whether an earlier instance takes over, the
// exit status and the exact call order. For example, a failing "start devices" gives status 1 and
// skips "menus", "run" and "stop devices", but still saves options and tears down the window,
// timers and log.
TEST(Lifecycle, StartUpAndShutdownInOrder) {
  struct {
    const char* Name;
    std::string Failing;
    bool HandsOver;
    int Status;
    TCalls Calls;
  } rows[] = {
      {"a whole run", "", false, 0,
       {"environment", "open log", "hand over", "main window", "load options", "start devices", "menus", "show", "run",
        "free analyser", "save options", "stop devices", "destroy main window", "free timers", "close log"}},
      {"a later start hands over and ends", "", true, 0, {"environment", "open log", "hand over", "close log"}},
      {"no environment: nothing else", "environment", false, 1, {"environment"}},
      {"without its log the program runs on", "open log", false, 0,
       {"environment", "open log", "hand over", "main window", "load options", "start devices", "menus", "show", "run",
        "free analyser", "save options", "stop devices", "destroy main window", "free timers", "close log"}},
      {"unreadable options are not written over", "load options", false, 1,
       {"environment", "open log", "hand over", "main window", "load options", "destroy main window", "free timers",
        "close log"}},
      {"devices that did not start are not stopped", "start devices", false, 1,
       {"environment", "open log", "hand over", "main window", "load options", "start devices", "save options",
        "destroy main window", "free timers", "close log"}},
      {"a failing shutdown step does not stop the others", "save options", false, 1,
       {"environment", "open log", "hand over", "main window", "load options", "start devices", "menus", "show", "run",
        "free analyser", "save options", "stop devices", "destroy main window", "free timers", "close log"}},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.Name);
    TRecorder rec;
    rec.Failing = r.Failing;
    rec.HandsOver = r.HandsOver;
    EXPECT_EQ(RunLifecycle(rec.Steps()), r.Status);
    EXPECT_EQ(rec.Calls, r.Calls);
    // The open-log row also reports its failure, even though its status stays 0 and the run goes
    // on.
    EXPECT_EQ(rec.Reports, r.Failing.empty() ? TCalls{} : TCalls{r.Failing + " failed"});
  }
}

TEST(Lifecycle, TheLoopsStatusIsTheProgramsStatus) {
  TRecorder rec;
  TLifecycleSteps s = rec.Steps();
  // Only the loop is replaced, so every other step still records. The 3 the loop returns must come
  // back unchanged from RunLifecycle.
  s.RunLoop = [] { return 3; };
  EXPECT_EQ(RunLifecycle(s), 3);
}

}  // namespace
}  // namespace elx
