// The detection probe: lines in address order for every address that answers, on virtual time,
// with the information window shown and hidden around it, also when a driver failure ends it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Services.h"
#include "net/Detect.h"
#include "net/VXDriver.h"
#include "sim/InProcessNet.h"
#include "tests/net/NetTestUtil.h"
#include "tests/net/ScriptedDeviceFile.h"

namespace elx::dynaddr::test {
namespace {

using elx::test::CatchDriverFailure;

// Records what the information window was asked to do; restores the hooks afterwards.
struct TInfoWindowSpy {
  std::vector<std::string> Events;
  TDetectInfoWindow Saved = DetectInfoWindow();
  TInfoWindowSpy() {
    DetectInfoWindow().Show = [this](std::string_view text) { Events.push_back("show " + std::string(text)); };
    DetectInfoWindow().Hide = [this] { Events.push_back("hide"); };
  }
  ~TInfoWindowSpy() { DetectInfoWindow() = Saved; }
};

// The services on the simulated network's clock and device files.
struct TSimBench {
  sim::TInProcessNet Net;
  std::vector<std::string> Log;
  TScopedServices Scope{MakeServices()};

  explicit TSimBench(sim::TSimScenario scenario = sim::DefaultScenario()) : Net(std::move(scenario)) {}
  TVXServices MakeServices() {
    TVXServices s;
    s.Log = [this](std::string_view line) { Log.emplace_back(line); };
    s.Ticks = [this] { return Net.Ticks(); };
    s.ProcessEvents = [this] { Net.ProcessEvents(); };
    s.DeviceFiles = &Net.DeviceFiles();
    return s;
  }
};

TEST(DetectModules, TwentyAddressesOfTheBuiltInInstrumentOnVirtualTime) {
  TSimBench bench;
  TInfoWindowSpy window;
  TVXDriver shared;
  auto probe = shared.Clone();
  std::vector<std::string> list = {"left over from before"};
  const int64_t start = bench.Net.Now();

  EXPECT_EQ(DetectModules(*probe, list, 20), 3);
  EXPECT_EQ(list, (std::vector<std::string>{" 3 KDU 120 UV detector", " 4 KPU 7120 gradient pump",
                                            " 5 KSU 20 autosampler"}));
  // One round of event processing to show the window (a step of 1 ms), then 17 silent
  // addresses cost their timeout (ending 1 ms past it) and 3 answers their latency.
  EXPECT_EQ(bench.Net.Now() - start, 1 + 17 * 1001 + 3 * 5);
  EXPECT_EQ(window.Events, (std::vector<std::string>{"show Detecting modules...", "hide"}));
  EXPECT_EQ(probe->MsgState(), mstNone);
}

// An empty identification gives a line of the address and a blank; an address of three digits
// keeps them all.
TEST(DetectModules, EmptyIdentificationAndThreeDigitAddress) {
  sim::TSimScenario scenario;
  sim::TSimDeviceConfig blank;
  blank.Addr = 7;
  blank.Id = "";
  sim::TSimDeviceConfig far;
  far.Addr = 100;
  far.Id = "KDU 130 UV detector";
  far.Model = sim::TSimModel::Generic;
  scenario.Devices = {blank, far};
  TSimBench bench(scenario);
  TVXDriver shared;
  auto probe = shared.Clone();
  std::vector<std::string> list;

  EXPECT_EQ(DetectModules(*probe, list, 100), 2);
  EXPECT_EQ(list, (std::vector<std::string>{" 7 ", "100 KDU 130 UV detector"}));
  ASSERT_EQ(list.size(), 2u);
  int addr = 0;
  std::string name = "x";
  EXPECT_TRUE(ParseDetectLine(list[0], addr, name));
  EXPECT_EQ(addr, 7);
  EXPECT_EQ(name, "");
  EXPECT_TRUE(ParseDetectLine(list[1], addr, name));
  EXPECT_EQ(addr, 100);
  EXPECT_EQ(name, "KDU 130 UV detector");
}

TEST(DetectModules, NoAddressToProbeGivesAnEmptyList) {
  TSimBench bench;
  TInfoWindowSpy window;
  TVXDriver driver;
  std::vector<std::string> list = {"old"};
  EXPECT_EQ(DetectModules(driver, list, 0), 0);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(window.Events, (std::vector<std::string>{"show Detecting modules...", "hide"}));
}

// Error 8 (a reply without tail) ends the probe: the lines found so far stay, the window goes.
TEST(DetectModules, AReplyWithoutTailEndsTheProbeAndHidesTheWindow) {
  elx::test::TScript script;
  elx::test::TScriptedDeviceFiles files(script);
  int64_t now = 5'000'000'000;
  TVXServices s;
  s.Log = [](std::string_view) {};
  s.Ticks = [&now] { return now; };
  s.ProcessEvents = [&now] { ++now; };
  s.DeviceFiles = &files;
  TScopedServices scope(s);
  TInfoWindowSpy window;
  TVXDriver driver;

  // Address 1 answers "AB\0junk", address 2 answers without tail.
  script.QueueInt(TVXDrvOp::MessageClose, 11);
  script.QueueInt(TVXDrvOp::MessageAvailable, 1);
  script.QueueHeader(TVXDrvOp::MessageOpen, {2, 1, kVXCmdIdentify, kVXFlagTail, 0, 11});
  script.QueueHeader(TVXDrvOp::MessageTailOpen, {0, 1, 0, 0, 7, 11});
  script.Reads.push_back({true, 0, {'A', 'B', 0, 'j', 'u', 'n', 'k'}, -1});
  script.QueueInt(TVXDrvOp::MessageClose, 0);  // closing the reply
  script.QueueInt(TVXDrvOp::MessageClose, 12);
  script.QueueInt(TVXDrvOp::MessageAvailable, 1);
  script.QueueHeader(TVXDrvOp::MessageOpen, {2, 2, kVXCmdIdentify, 0, 0, 12});

  std::vector<std::string> list;
  const auto failure = CatchDriverFailure([&] { DetectModules(driver, list, 20); });
  EXPECT_EQ(failure.Code, 8);
  EXPECT_EQ(list, (std::vector<std::string>{" 1 AB"}));
  EXPECT_EQ(window.Events, (std::vector<std::string>{"show Detecting modules...", "hide"}));
}

struct TFormatRow {
  const char* Name;
  int Addr;
  std::string Reply;
  std::string Line;
};

TEST(DetectLine, FormatRightAlignsTheAddressAndCutsTheIdentification) {
  const std::vector<TFormatRow> rows = {
      {"one digit", 3, "KDU 120", " 3 KDU 120"},
      {"two digits", 12, "KPU", "12 KPU"},
      {"three digits", 100, "KSU", "100 KSU"},
      {"empty identification", 9, "", " 9 "},
      {"cut at the first zero byte", 4, std::string("ab\0cd", 5), " 4 ab"},
      {"at most 255 characters", 5, std::string(300, 'x'), " 5 " + std::string(255, 'x')},
  };
  for (const TFormatRow& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(FormatDetectLine(row.Addr, row.Reply), row.Line);
  }
}

struct TParseRow {
  const char* Name;
  std::string Line;
  bool Ok;
  int Addr;
  std::string Ident;
};

TEST(DetectLine, ParseReadsTheNumberUpToTheFirstBlank) {
  const std::vector<TParseRow> rows = {
      {"one digit", " 3 KDU 120 UV detector", true, 3, "KDU 120 UV detector"},
      {"two digits", "12 KPU", true, 12, "KPU"},
      {"three digits", "100 KSU 20", true, 100, "KSU 20"},
      {"empty identification", " 7 ", true, 7, ""},
      {"blanks kept inside and at the end", " 4  a  ", true, 4, " a  "},
      {"name cut to 255", " 5 " + std::string(300, 'y'), true, 5, std::string(255, 'y')},
      {"no blank after the number", " 3", false, 0, ""},
      {"no number", "KDU 120", false, 0, ""},
      {"only blanks", "   ", false, 0, ""},
      {"empty line", "", false, 0, ""},
      {"letter in the number", " 3x KDU", false, 0, ""},
  };
  for (const TParseRow& row : rows) {
    SCOPED_TRACE(row.Name);
    int addr = 0;
    std::string name;
    EXPECT_EQ(ParseDetectLine(row.Line, addr, name), row.Ok);
    if (row.Ok) {
      EXPECT_EQ(addr, row.Addr);
      EXPECT_EQ(name, row.Ident);
    }
  }
}

}  // namespace
}  // namespace elx::dynaddr::test
