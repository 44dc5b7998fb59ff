// The dynamic address server: slots, log lines and the messages it sends, against scripted
// device files (every message it sends is seen), and end to end on the simulated network with a
// device that has no address.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/Services.h"
#include "net/Detect.h"
#include "net/DriverTrace.h"
#include "net/DynAddrServer.h"
#include "net/VXDriver.h"
#include "sim/InProcessNet.h"
#include "sim/Scenario.h"
#include "sim/SimDevice.h"
#include "tests/net/ScriptedDeviceFile.h"

namespace elx::dynaddr::test {
namespace {

constexpr uint32_t kSerial = 0x00C0FFEE;

std::vector<uint8_t> Request(uint32_t serial) {
  return {kNetAddressRequest, uint8_t(serial), uint8_t(serial >> 8), uint8_t(serial >> 16), uint8_t(serial >> 24)};
}
std::vector<uint8_t> Identification(uint32_t serial, const std::string& text) {
  std::vector<uint8_t> d = Request(serial);
  d[0] = kNetIdentification;
  for (const char c : text) d.push_back(static_cast<uint8_t>(c));
  return d;
}

struct TSent {
  TVXMsgInfo Info;
  std::vector<uint8_t> Data;
};

// A shared handle on scripted device files: incoming messages are scripted, every message sent
// (on the handle or on a clone of it) is recorded.
struct TScriptedBench {
  int64_t Now = 3'000'000'000;
  elx::test::TScript Script;
  elx::test::TScriptedDeviceFiles Files{Script};
  std::vector<std::string> Log;
  TScopedServices Scope{MakeServices()};
  TVXDriver Driver;
  TVXDynAddrServer Server{[this] { return &Driver; }};

  TScriptedBench() { Server.ServerTick(); }  // registers the filter
  TVXServices MakeServices() {
    TVXServices s;
    s.Log = [this](std::string_view line) { Log.emplace_back(line); };
    s.Ticks = [this] { return Now; };
    s.ProcessEvents = [this] { ++Now; };
    s.DeviceFiles = &Files;
    return s;
  }
  // One message on command 127 through the shared handle's receive loop; declared is the length
  // the header claims (-1: the data's size). Returns whether a filter handled it.
  bool Deliver(int source, const std::vector<uint8_t>& data, int declared = -1) {
    Log.clear();
    const int length = declared < 0 ? int(data.size()) : declared;
    Script.QueueHeader(TVXDrvOp::MessageOpen, {2, source, kVXCmdNetControl, 0, length, 0});
    if (length > 0) Script.Reads.push_back({true, 0, data, -1});
    Driver.MessageOpen();
    const bool handled = Driver.DispatchToFilters();
    Driver.MessageClose();
    return handled;
  }
  // The messages sent so far (each sent message writes its data once).
  std::vector<TSent> Sent() const {
    std::vector<TSent> sent;
    std::size_t w = 0;
    for (const auto& call : Script.Calls) {
      if (call.Op != TVXDrvOp::MessageCreate) continue;
      TSent s{DecodeMsgInfo(call.In.data()), {}};
      if (w < Script.Written.size()) s.Data = Script.Written[w++];
      sent.push_back(s);
    }
    return sent;
  }
};

TEST(DynAddrServer, AnAddressRequestGetsTheFirstFreeSlotFromTenAndIsAnsweredAtOnce) {
  TScriptedBench b;
  EXPECT_FALSE(b.Deliver(0, Request(kSerial)));
  EXPECT_EQ(b.Log, (std::vector<std::string>{"DA:  2 SA:  0 CM:127 F:$00000000 L:  5 S:$00000000",
                                             "  0  00C0FFEE : Requests dynamic address",
                                             "Set address  10 for 00C0FFEE"}));
  EXPECT_FALSE(b.Deliver(0, Request(0x12345678)));
  EXPECT_EQ(b.Log.back(), "Set address  11 for 12345678");
  EXPECT_EQ(b.Server.Slot(10), kSlotAssigned);
  EXPECT_EQ(b.Server.Slot(11), kSlotAssigned);
  for (int addr = 1; addr <= 9; ++addr) EXPECT_EQ(b.Server.Slot(addr), kSlotFree) << addr;

  // Each answer: command 127 to everybody (the device has no address yet), no acknowledgement.
  const auto sent = b.Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].Info.DestAddr, 0);
  EXPECT_EQ(sent[0].Info.Command, kVXCmdNetControl);
  EXPECT_EQ(sent[0].Info.Flags, kVXFlagNoAck | kVXFlagCreated);
  EXPECT_EQ(sent[0].Data, (std::vector<uint8_t>{0xC1, 0xEE, 0xFF, 0xC0, 0x00, 10}));
  EXPECT_EQ(sent[1].Data, (std::vector<uint8_t>{0xC1, 0x78, 0x56, 0x34, 0x12, 11}));
  EXPECT_EQ(b.Driver.MsgState(), mstNone);
}

TEST(DynAddrServer, AfterNinetyOneAssignmentsRequestsAreOnlyLogged) {
  TScriptedBench b;
  for (uint32_t i = 0; i < 91; ++i) b.Deliver(0, Request(kSerial + i));
  EXPECT_EQ(b.Log.back(), "Set address 100 for 00C10048");
  for (int addr = 10; addr <= 100; ++addr) EXPECT_EQ(b.Server.Slot(addr), kSlotAssigned) << addr;

  b.Deliver(0, Request(0xABCDEF01));
  EXPECT_EQ(b.Log, (std::vector<std::string>{"DA:  2 SA:  0 CM:127 F:$00000000 L:  5 S:$00000000",
                                             "  0  ABCDEF01 : Requests dynamic address"}));
  EXPECT_EQ(b.Sent().size(), 91u);
}

TEST(DynAddrServer, ADeviceThatAsksTwiceGetsTwoSlots) {
  TScriptedBench b;
  b.Deliver(0, Request(kSerial));
  b.Deliver(0, Request(kSerial));
  EXPECT_EQ(b.Server.Slot(10), kSlotAssigned);
  EXPECT_EQ(b.Server.Slot(11), kSlotAssigned);
  const auto sent = b.Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].Data, (std::vector<uint8_t>{0xC1, 0xEE, 0xFF, 0xC0, 0x00, 11}));
}

TEST(DynAddrServer, AnIdentificationMarksTheSlotOfItsSourceWhetherAssignedOrNot) {
  TScriptedBench b;
  b.Deliver(12, Identification(kSerial, "KDU 130 UV detector"));
  EXPECT_EQ(b.Log.back(), " 12  00C0FFEE : KDU 130 UV detector");
  EXPECT_EQ(b.Server.Slot(12), kSlotIdentified);

  b.Deliver(0, Request(kSerial));
  EXPECT_EQ(b.Server.Slot(10), kSlotAssigned);
  b.Deliver(10, Identification(kSerial, "x"));
  EXPECT_EQ(b.Server.Slot(10), kSlotIdentified);

  // From a device without address, and from beyond the table: logged only.
  b.Deliver(0, Identification(kSerial, "y"));
  EXPECT_EQ(b.Log.back(), "  0  00C0FFEE : y");
  b.Deliver(101, Identification(kSerial, "z"));
  EXPECT_EQ(b.Log.back(), "101  00C0FFEE : z");
  EXPECT_EQ(b.Server.Slot(101), kSlotFree);
  // The identified slot is no longer free: the next request gets 11.
  b.Deliver(0, Request(kSerial));
  EXPECT_EQ(b.Server.Slot(11), kSlotAssigned);
}

struct TIgnoredRow {
  const char* Name;
  int Source;
  std::vector<uint8_t> Data;
  int Declared;  // -1: the data's size
  std::vector<std::string> Lines;  // logged after the header line
};

// Messages that change no slot and send nothing.
TEST(DynAddrServer, ShortUnknownAndReportMessagesChangeNothing) {
  const std::vector<TIgnoredRow> rows = {
      {"address request of 4 bytes", 0, {0xC0, 1, 2, 3}, -1, {}},
      {"address request cut short by the driver", 0, {0xC0, 1, 2, 3}, 5, {}},
      {"set address of 5 bytes", 5, {0xC1, 1, 2, 3, 4}, -1, {}},
      {"identification without text", 12, {0xC3, 1, 2, 3, 4}, -1, {}},
      {"identification cut to 5 bytes by the driver", 12, {0xC3, 1, 2, 3, 4}, 9, {}},
      {"no data", 12, {}, 0, {}},
      {"unknown operation", 12, {0x42, 1, 2, 3, 4, 5}, -1, {}},
      {"poll byte", 12, {0x00}, -1, {}},
      {"set address reported by a device", 5, {0xC1, 0xEE, 0xFF, 0xC0, 0x00, 12}, -1,
       {"  5  00C0FFEE : Set dynamic address to  12"}},
  };
  for (const TIgnoredRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TScriptedBench b;
    EXPECT_FALSE(b.Deliver(row.Source, row.Data, row.Declared));
    std::vector<std::string> lines(b.Log.begin() + (b.Log.empty() ? 0 : 1), b.Log.end());
    EXPECT_EQ(lines, row.Lines);
    EXPECT_FALSE(b.Log.empty());
    EXPECT_TRUE(b.Sent().empty());
    for (int addr = 1; addr <= TVXDynAddrServer::kMaxAddr; ++addr) EXPECT_EQ(b.Server.Slot(addr), kSlotFree);
    EXPECT_EQ(b.Driver.MsgState(), mstNone);
  }
}

TEST(DynAddrServer, FiltersAfterTheServersStillSeeTheMessage) {
  TScriptedBench b;
  TVXDrvFilter later;
  later.SetCommand(kVXCmdNetControl);
  int seen = 0;
  later.SetOnMessage([&](TVXDrvFilter&, TVXDriver&, const TVXMsgInfo& info, bool&) {
    ++seen;
    EXPECT_EQ(info.Length, 5);
  });
  b.Driver.AddDrvFilter(later);
  EXPECT_FALSE(b.Deliver(0, Request(kSerial)));
  EXPECT_EQ(seen, 1);
}

TEST(DynAddrServer, TheFilterListensOnCommand127FromAnySourceUntilTheServerGoes) {
  TScriptedBench b;
  ASSERT_EQ(b.Driver.DrvFilters().size(), 1u);
  EXPECT_EQ(b.Server.Filter().Driver(), &b.Driver);
  EXPECT_EQ(b.Server.Filter().Command(), kVXCmdNetControl);
  EXPECT_EQ(b.Server.Filter().SrcAddr(), 0);
  // Announced once, however often the server ticks.
  b.Server.ServerTick();
  b.Server.ServerTick();
  EXPECT_EQ(b.Script.CallCount(TVXDrvOp::FilterAdd), 1);

  auto other = std::make_unique<TVXDynAddrServer>([&b] { return &b.Driver; });
  other->ServerTick();
  EXPECT_EQ(b.Driver.DrvFilters().size(), 2u);
  other.reset();
  EXPECT_EQ(b.Driver.DrvFilters().size(), 1u);
}

TEST(DynAddrServer, WithoutADriverItWaitsForOne) {
  elx::test::TScript script;
  elx::test::TScriptedDeviceFiles files(script);
  TVXServices s;
  s.DeviceFiles = &files;
  TScopedServices scope(s);
  TVXDriver* current = nullptr;
  TVXDynAddrServer server([&current] { return current; });
  server.ServerTick();
  server.StartServer();
  EXPECT_EQ(server.Filter().Driver(), nullptr);
  EXPECT_TRUE(server.Started());

  TVXDriver driver;
  current = &driver;
  server.ServerTick();
  EXPECT_EQ(server.Filter().Driver(), &driver);
}

TEST(DynAddrServer, StartAsksEveryDeviceAndThePeriodicMessagesFollow) {
  TScriptedBench b;
  EXPECT_FALSE(b.Server.Started());
  EXPECT_EQ(b.Server.Countdown(), 4);
  // Before the start only the addresses in the table are polled.
  b.Deliver(12, Identification(kSerial, "KDU"));
  b.Server.ServerTick();
  auto sent = b.Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Info.DestAddr, 12);
  EXPECT_EQ(sent[0].Info.Command, kVXCmdDynAddrPoll);
  EXPECT_EQ(sent[0].Info.Flags, kVXFlagNoAck | kVXFlagProbe | kVXFlagCreated);
  EXPECT_EQ(sent[0].Data, (std::vector<uint8_t>{0x10, 0, 0, 0, 0}));

  b.Server.StartServer();
  EXPECT_TRUE(b.Server.Started());
  EXPECT_EQ(b.Server.Countdown(), 5);
  sent = b.Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].Info.DestAddr, 0);
  EXPECT_EQ(sent[1].Info.Command, kVXCmdNetControl);
  EXPECT_EQ(sent[1].Info.Flags, kVXFlagNoAck | kVXFlagCreated);
  EXPECT_EQ(sent[1].Data, (std::vector<uint8_t>{0xC2}));

  // Five ticks of countdown poll address 12 only; the sixth also broadcasts.
  for (int tick = 1; tick <= 5; ++tick) b.Server.ServerTick();
  EXPECT_EQ(b.Server.Countdown(), 0);
  sent = b.Sent();
  ASSERT_EQ(sent.size(), 7u);
  for (std::size_t i = 2; i < 7; ++i) EXPECT_EQ(sent[i].Info.DestAddr, 12) << i;
  b.Server.ServerTick();
  sent = b.Sent();
  ASSERT_EQ(sent.size(), 9u);
  EXPECT_EQ(sent[7].Info.DestAddr, 0);
  EXPECT_EQ(sent[7].Info.Command, kVXCmdDynAddrPoll);
  EXPECT_EQ(sent[7].Info.Flags, kVXFlagNoAck | kVXFlagCreated);
  EXPECT_EQ(sent[7].Data, (std::vector<uint8_t>{0x00}));
  EXPECT_EQ(sent[8].Info.DestAddr, 12);
}

// --- On the simulated network

struct TSimBench {
  sim::TInProcessNet Net;
  std::vector<std::string> Log;
  TScopedServices Scope{MakeServices()};
  TVXDriver Shared;
  TVXDynAddrServer Server{[this] { return &Shared; }};
  int64_t NextTick;

  explicit TSimBench(sim::TSimScenario scenario) : Net(std::move(scenario)), NextTick(Net.Now() + kDynAddrTickMs) {
    Server.ServerTick();
  }
  TVXServices MakeServices() {
    TVXServices s;
    s.Log = [this](std::string_view line) { Log.emplace_back(line); };
    s.Ticks = [this] { return Net.Ticks(); };
    s.ProcessEvents = [this] { Net.ProcessEvents(); };
    s.DeviceFiles = &Net.DeviceFiles();
    return s;
  }
  // The program's main loop for ms of virtual time: the shared handle's receive loop every
  // 10 ms, the server's tick every 4000 ms.
  void Run(int64_t ms) {
    const int64_t end = Net.Now() + ms;
    while (Net.Now() < end) {
      Net.Advance(10);
      while (Shared.MessageAvailable()) {
        Shared.MessageOpen();
        Shared.DispatchToFilters();
        Shared.MessageClose();
      }
      if (Net.Now() >= NextTick) {
        Server.ServerTick();
        NextTick += kDynAddrTickMs;
      }
    }
  }
  bool Logged(const std::string& line) const { return std::find(Log.begin(), Log.end(), line) != Log.end(); }
};

sim::TSimScenario DynamicScenario() {
  const auto loaded = sim::LoadScenarioFile(std::string(ELX_SIM_SCENARIOS) + "/dynamic.json");
  EXPECT_TRUE(loaded.Ok) << loaded.Error;
  return loaded.Scenario;
}

TEST(DynAddrServerOnSimulatedNetwork, ADeviceWithoutAddressTakesSlotTenAndIsThenDetectedThere) {
  TSimBench b(DynamicScenario());
  // The device asks 2 s after the start; the answer goes out at once.
  b.Run(2500);
  EXPECT_TRUE(b.Logged("  0  00C0FFEE : Requests dynamic address"));
  EXPECT_TRUE(b.Logged("Set address  10 for 00C0FFEE"));
  EXPECT_TRUE(b.Logged(" 10  00C0FFEE : KDU 130 UV detector"));
  EXPECT_EQ(b.Server.Slot(10), kSlotIdentified);
  const sim::TSimDevice* device = b.Net.Network().Device(10);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->Config().Id, "KDU 130 UV detector");

  // It stopped asking: later ticks hand out nothing more.
  b.Run(12000);
  for (int addr = 11; addr <= TVXDynAddrServer::kMaxAddr; ++addr) EXPECT_EQ(b.Server.Slot(addr), kSlotFree) << addr;

  auto probe = b.Shared.Clone();
  std::vector<std::string> list;
  EXPECT_EQ(DetectModules(*probe, list, 20), 3);
  EXPECT_EQ(list, (std::vector<std::string>{" 3 KDU 120 UV detector", " 4 KPU 7120 gradient pump",
                                            "10 KDU 130 UV detector"}));
}

TEST(DynAddrServerOnSimulatedNetwork, StartAsksTheDevicesWithSerialNumbersToIntroduceThemselves) {
  TSimBench b(DynamicScenario());
  // Before it has an address the device introduces itself from address 0: no slot changes.
  b.Server.StartServer();
  b.Run(100);
  EXPECT_TRUE(b.Logged("  0  00C0FFEE : KDU 130 UV detector"));
  for (int addr = 1; addr <= TVXDynAddrServer::kMaxAddr; ++addr) EXPECT_EQ(b.Server.Slot(addr), kSlotFree) << addr;

  b.Run(3000);
  ASSERT_NE(b.Net.Network().Device(10), nullptr);
  b.Log.clear();
  b.Server.StartServer();
  b.Run(100);
  EXPECT_TRUE(b.Logged(" 10  00C0FFEE : KDU 130 UV detector"));
  // The devices at fixed addresses have no serial number to tell.
  EXPECT_EQ(std::count_if(b.Log.begin(), b.Log.end(),
                          [](const std::string& l) { return l.find(" : KDU 120") != std::string::npos; }),
            0);
}

}  // namespace
}  // namespace elx::dynaddr::test
