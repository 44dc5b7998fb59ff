// The detection run and its merge into the module collection, on the simulated network and its
// virtual clock: new modules with name and type from the identification, descriptions read,
// known devices only marked present, changed ones described again, and the run's errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/Services.h"
#include "core/VXObjFields.h"
#include "net/Channels.h"
#include "net/Detect.h"
#include "net/Detection.h"
#include "net/Modules.h"
#include "sim/InProcessNet.h"
#include "tests/TestUtil.h"

namespace elx::test {
namespace {

using enum TModuleDetectState;
using enum TDeviceType;

// A detector at 3, a device with an empty identification at 7, one whose identification holds
// both "KPU" and "KSU" at 9, and one at a three-digit address naming "NUVR".
constexpr const char* kScenario = R"({"devices":[
  {"id":"KDU 120 UV detector","addr":3},
  {"id":"","addr":7,"model":"generic"},
  {"id":"KPU 7 pump with KSU head","addr":9,"model":"pump"},
  {"id":"NUVR 2 detector","addr":100,"model":"generic","properties":[
    {"name":"GAIN","id":50,"type":"u2/.1","value":12.3}]}]})";

// The same address 9 answered by another instrument.
constexpr const char* kChangedScenario = R"({"devices":[
  {"id":"KDU 120 UV detector","addr":3},
  {"id":"THERMO 1","addr":9,"model":"thermostat"}]})";

sim::TSimScenario Parse(const char* text) {
  auto r = sim::ParseScenario(text);
  if (!r.Ok) throw std::runtime_error(r.Error);
  return r.Scenario;
}

const std::vector<std::string> kLines = {" 3 KDU 120 UV detector", " 7 ", " 9 KPU 7 pump with KSU head",
                                         "100 NUVR 2 detector"};

// The network, the services wired to it, and the collection with detection installed in a
// temporary application folder. The network can be replaced (the collection is reopened from
// its saved database then).
struct TRig {
  TTempDir Dir;
  std::unique_ptr<sim::TInProcessNet> Net;
  std::vector<std::string> Log;
  std::function<void()> DuringWait;  // runs at every step of a wait, after the network
  TScopedServices Scope{MakeServices()};
  std::unique_ptr<TModules> Modules;

  explicit TRig(const char* scenario = kScenario, int maxAddr = 100)
      : Net(std::make_unique<sim::TInProcessNet>(Parse(scenario))) {
    Open(maxAddr);
  }
  ~TRig() { Modules.reset(); }

  void Open(int maxAddr) {
    TModulesSettings s;
    s.ShouldAutoScanForModules = false;
    s.MaxVXAddr = maxAddr;
    Modules = std::make_unique<TModules>(Dir.Path().string(), s);
    InstallDetection(*Modules);
  }
  // Saves and closes the collection, swaps the network and opens the collection again.
  void ReplaceNetwork(const char* scenario) {
    const int maxAddr = Modules->Settings().MaxVXAddr;
    Modules.reset();
    Net = std::make_unique<sim::TInProcessNet>(Parse(scenario));
    Services().DeviceFiles = &Net->DeviceFiles();
    Open(maxAddr);
  }
  TVXServices MakeServices() {
    TVXServices s;
    s.Log = [this](std::string_view l) { Log.emplace_back(l); };
    s.Ticks = [this] { return Net->Ticks(); };
    s.Now = [] { return 46000.5; };
    s.ProcessEvents = [this] {
      Net->ProcessEvents();
      if (DuringWait) DuringWait();
    };
    s.DeviceFiles = &Net->DeviceFiles();
    return s;
  }
  // Main-timer ticks every 10 ms until no module is being detected (at most 20 s).
  void DescribeAll() {
    for (int i = 0; i < 2000 && Modules->AnyDetecting(); ++i) {
      Net->Advance(10);
      Modules->DoTimer();
    }
  }
  TModule& At(int addr) {
    TModule* m = nullptr;
    if (!Modules->FindByAddr(addr, TDeviceMode::dmVexnet, m)) throw std::runtime_error("no module");
    return *m;
  }
  bool Logged(std::string_view text) const {
    return std::any_of(Log.begin(), Log.end(), [&](auto& l) { return l.find(text) != std::string::npos; });
  }
};

// The module's property records against the simulated device's properties.
void ExpectPropertiesOf(TModule& m, const sim::TSimDevice& dev) {
  const auto& simProps = dev.Props();
  EXPECT_EQ(m.PropCount(), int(simProps.size()));
  for (const sim::TSimProperty& sp : simProps) {
    SCOPED_TRACE(sp.Name());
    TModuleProp* p = nullptr;
    if (!m.GetPropByID(sp.Id(), p)) {
      ADD_FAILURE() << "missing";
      continue;
    }
    EXPECT_EQ(p->PropDesc(), sp.Name());
    EXPECT_EQ(p->TypeDesc(), sp.Type());
    EXPECT_EQ(Get(*p->Record(), TVXDPObj::PropIDStr), std::to_string(sp.Id()));
  }
}

struct TFoundRow {
  const char* Name;
  int Addr;
  std::string IDName;
  std::string DeviceName;
  TDeviceType Type;
};

TEST(Detection, NewDevicesBecomeModulesAndAreDescribed) {
  TRig rig;
  std::vector<std::string> merged;
  TDetectionHooks saved = DetectionHooks();
  DetectionHooks().AfterMerge = [&](TModules& m) {
    for (int i = 0; i < m.Count(); ++i) merged.push_back(m.Module(i).IDDesc());
  };
  const int before = rig.Modules->Count();

  EXPECT_EQ(rig.Modules->ScanForModules(), 4);
  DetectionHooks() = saved;
  EXPECT_TRUE(rig.Modules->ScannedOnce());
  EXPECT_FALSE(rig.Modules->Scanning());
  ASSERT_EQ(rig.Modules->Count(), before + 4);
  // The hook ran once, after every line was merged.
  std::vector<std::string> descs;
  for (int i = before; i < rig.Modules->Count(); ++i) descs.push_back(rig.Modules->Module(i).IDDesc());
  EXPECT_EQ(descs, kLines);
  EXPECT_EQ(std::vector<std::string>(merged.end() - 4, merged.end()), kLines);

  const std::vector<TFoundRow> rows = {
      {"detector", 3, "KDU 120 UV detector", "KDU 120 UV detector", dtDetector},
      {"empty identification", 7, "", "", dtUnknown},
      {"KSU after KPU", 9, "KPU 7 pump with KSU head", "KPU 7 pump with KSU head", dtAutoSampler},
      {"three-digit address", 100, "NUVR 2 detector", "NUVR 2 detector", dtDetector},
  };
  TVXDriver* shared = rig.Modules->CurrentDriver();
  ASSERT_NE(shared, nullptr);
  for (const TFoundRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TModule* m = nullptr;
    EXPECT_TRUE(rig.Modules->FindByAddr(row.Addr, TDeviceMode::dmVexnet, m));
    if (!m) continue;
    EXPECT_EQ(m->IDName(), row.IDName);
    EXPECT_EQ(m->DeviceName(), row.DeviceName);
    EXPECT_EQ(m->DeviceType(), row.Type);
    EXPECT_EQ(m->DetectState(), dsDetecting);
    EXPECT_EQ(Get(*m->Record(), TVXDRObj::DevicePortName), shared->PortName());
  }

  rig.DescribeAll();
  EXPECT_FALSE(rig.Modules->AnyDetecting());
  for (const TFoundRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TModule& m = rig.At(row.Addr);
    EXPECT_EQ(m.DetectState(), dsPresent);
    ExpectPropertiesOf(m, *rig.Net->Network().Device(row.Addr));
  }
}

TEST(Detection, AKnownDeviceAnsweringAsBeforeIsOnlyMarkedPresent) {
  TRig rig;
  rig.Modules->ScanForModules();
  rig.DescribeAll();
  const int count = rig.Modules->Count();
  TModule& m = rig.At(3);
  m.SetDetectState(dsNotPresent);
  m.SetIDDesc("stale");

  EXPECT_EQ(rig.Modules->ScanForModules(), 4);
  EXPECT_EQ(rig.Modules->Count(), count);
  EXPECT_EQ(m.DetectState(), dsPresent);
  EXPECT_EQ(m.IDDesc(), " 3 KDU 120 UV detector");
  EXPECT_EQ(m.QueuedActions(), 0u);  // the description is not read again
  EXPECT_FALSE(rig.Modules->AnyDetecting());
}

// A device that answered the probe but went silent before it described itself is described at
// the next detection: no module stays present without its properties.
TEST(Detection, ADeviceWhoseDescriptionWasLostIsDescribedAtTheNextDetection) {
  TRig rig;
  EXPECT_EQ(rig.Modules->ScanForModules(), 4);
  rig.Net->Control("silence 100");
  rig.DescribeAll();
  TModule& m = rig.At(100);
  EXPECT_EQ(m.DetectState(), dsNotPresent);
  EXPECT_EQ(m.PropCount(), 0);
  EXPECT_TRUE(m.NeedsDescription());

  rig.Net->Control("wake 100");
  EXPECT_EQ(rig.Modules->ScanForModules(), 4);
  EXPECT_EQ(m.DetectState(), dsDetecting);
  rig.DescribeAll();
  EXPECT_EQ(m.DetectState(), dsPresent);
  EXPECT_FALSE(m.NeedsDescription());
  ExpectPropertiesOf(m, *rig.Net->Network().Device(100));
  // Now complete, it is only marked present at the detection after.
  m.SetDetectState(dsNotPresent);
  EXPECT_EQ(rig.Modules->ScanForModules(), 4);
  EXPECT_EQ(m.DetectState(), dsPresent);
  EXPECT_EQ(m.QueuedActions(), 0u);
}

// A module still being described when the device answers again starts its description anew.
TEST(Detection, AModuleStillDetectingIsDescribedAgain) {
  TRig rig("{\"devices\":[{\"id\":\"KDU 120 UV detector\",\"addr\":3}]}", 3);
  rig.Modules->ScanForModules();
  TModule& m = rig.At(3);
  EXPECT_EQ(m.QueuedActions(), 2u);
  rig.Modules->ScanForModules();
  EXPECT_EQ(m.DetectState(), dsDetecting);
  EXPECT_EQ(m.QueuedActions(), 4u);
}

TEST(Detection, AChangedIdentityIsDescribedAgainButKeepsNameAndType) {
  TRig rig;
  rig.Modules->ScanForModules();
  rig.DescribeAll();
  rig.At(7).SetDeviceName("named by the user");

  rig.ReplaceNetwork(kChangedScenario);
  const int count = rig.Modules->Count();
  EXPECT_EQ(rig.Modules->ScanForModules(), 2);
  EXPECT_EQ(rig.Modules->Count(), count);
  TModule& m = rig.At(9);
  EXPECT_EQ(m.IDName(), "THERMO 1");
  EXPECT_EQ(m.IDDesc(), " 9 THERMO 1");
  EXPECT_EQ(m.DeviceName(), "KPU 7 pump with KSU head");
  EXPECT_EQ(m.DeviceType(), dtAutoSampler);
  EXPECT_EQ(m.DetectState(), dsDetecting);
  EXPECT_EQ(rig.At(3).DetectState(), dsPresent);
  rig.DescribeAll();
  EXPECT_EQ(m.DetectState(), dsPresent);
  // The thermostat's properties came in.
  TModuleProp* p = nullptr;
  EXPECT_TRUE(m.GetPropByName("TEMP_ST", p));
  // A name set by the user survived the reopening.
  EXPECT_EQ(rig.At(7).DeviceName(), "named by the user");
}

TEST(Detection, NoAddressToProbeFindsNothing) {
  TRig rig(kScenario, 0);
  bool merged = false;
  TDetectionHooks saved = DetectionHooks();
  DetectionHooks().AfterMerge = [&](TModules&) { merged = true; };
  const int count = rig.Modules->Count();
  std::vector<std::string> messages;
  bool browsed = false;
  TAutodetectUI ui;
  ui.Message = [&](std::string_view text) { messages.emplace_back(text); };
  ui.BrowseDevices = [&](TModules&) { browsed = true; };

  EXPECT_EQ(Autodetect(*rig.Modules, ui), 0);
  DetectionHooks() = saved;
  EXPECT_EQ(rig.Modules->Count(), count);
  EXPECT_FALSE(merged);
  EXPECT_FALSE(browsed);
  EXPECT_EQ(messages, std::vector<std::string>{"No devices detected."});
  EXPECT_TRUE(rig.Modules->ScannedOnce());
}

TEST(Detection, AutodetectBrowsesTheDevicesWhenSomethingAnswered) {
  TRig rig(kScenario, 10);
  rig.Modules->SetDeviceMode(TDeviceMode::dmPasive);
  std::vector<std::string> messages;
  int browsed = 0;
  TAutodetectUI ui;
  ui.Message = [&](std::string_view text) { messages.emplace_back(text); };
  ui.BrowseDevices = [&](TModules&) { ++browsed; };

  EXPECT_EQ(Autodetect(*rig.Modules, ui), 3);
  EXPECT_EQ(rig.Modules->DeviceMode(), TDeviceMode::dmVexnet);
  EXPECT_EQ(browsed, 1);
  EXPECT_TRUE(messages.empty());

  // An operating system that cannot host the driver: nothing happens.
  ui.CanHostDriver = [] { return false; };
  rig.Modules->SetDeviceMode(TDeviceMode::dmPasive);
  EXPECT_EQ(Autodetect(*rig.Modules, ui), 0);
  EXPECT_EQ(rig.Modules->DeviceMode(), TDeviceMode::dmPasive);
  EXPECT_EQ(browsed, 1);
  EXPECT_TRUE(messages.empty());
}

TEST(Detection, OnlyInVexnetMode) {
  TRig rig;
  rig.Modules->SetDeviceMode(TDeviceMode::dmPasive);
  const int count = rig.Modules->Count();
  try {
    rig.Modules->ScanForModules();
    ADD_FAILURE() << "no error";
  } catch (const EVXModException& e) {
    EXPECT_EQ(e.Code(), TModError::ScanMode);
    EXPECT_STREQ(e.what(), "Modules Error 9906 Modules can be scanned only in Vexnet mode.");
  }
  EXPECT_TRUE(rig.Logged("ERR: Modules Error 9906 Modules can be scanned only in Vexnet mode."));
  EXPECT_EQ(rig.Modules->CurrentDriver(), nullptr);
  EXPECT_EQ(rig.Modules->Count(), count);
}

// Without a driver the run fails with 9907; the failure is remembered until the "Autodetect"
// command forgets it.
TEST(Detection, ADriverThatCannotBeOpenedFailsUntilAutodetectTriesAgain) {
  TRig rig;
  Services().DeviceFiles = nullptr;
  try {
    rig.Modules->ScanForModules();
    ADD_FAILURE() << "no error";
  } catch (const EVXModException& e) {
    EXPECT_EQ(e.Code(), TModError::ScanDriver);
    EXPECT_STREQ(e.what(), "Modules Error 9907 Vexnet driver failed to initialize for autodetect.");
  }
  EXPECT_TRUE(rig.Logged("ERR: Modules Error 9907 Vexnet driver failed to initialize for autodetect."));
  EXPECT_TRUE(rig.Modules->DriverFailed());
  EXPECT_TRUE(rig.Modules->ScannedOnce());

  Services().DeviceFiles = &rig.Net->DeviceFiles();
  EXPECT_THROW(rig.Modules->ScanForModules(), EVXModException);
  TAutodetectUI ui;
  ui.Message = [](std::string_view) {};
  EXPECT_EQ(Autodetect(*rig.Modules, ui), 4);
  EXPECT_FALSE(rig.Modules->DriverFailed());
}

// While the probe waits, the timer work skips the network and a second scan returns 0 at once.
TEST(Detection, TheScanningMarkGuardsTheTimerAndASecondScan) {
  TRig rig(kScenario, 9);
  int inner = -1;
  bool wasScanning = false;
  rig.DuringWait = [&] {
    if (inner >= 0) return;
    wasScanning = rig.Modules->Scanning();
    inner = rig.Modules->ScanForModules();
    rig.Modules->DoTimer();
  };
  EXPECT_EQ(rig.Modules->ScanForModules(), 3);
  EXPECT_TRUE(wasScanning);
  EXPECT_EQ(inner, 0);
  EXPECT_TRUE(rig.Logged("vxmaglob.vxMDoTimer skipped due to ScanningForModules"));
  EXPECT_FALSE(rig.Modules->Scanning());
}

TEST(Detection, TheScanningMarkIsClearedWhenTheProbeFails) {
  TRig rig(kScenario, 9);
  rig.DuringWait = [] { throw std::runtime_error("window closed"); };
  EXPECT_THROW(rig.Modules->ScanForModules(), std::runtime_error);
  EXPECT_FALSE(rig.Modules->Scanning());
  rig.DuringWait = nullptr;
  EXPECT_EQ(rig.Modules->ScanForModules(), 3);
}

// The first timer tick runs the automatic detection once.
TEST(Detection, TheFirstTimerTickDetects) {
  TRig rig(kScenario, 9);
  rig.Modules->Settings().ShouldAutoScanForModules = true;
  rig.Modules->DoTimer();
  EXPECT_TRUE(rig.Modules->ScannedOnce());
  EXPECT_TRUE(rig.Logged("vxmaglob.vxMDoTimer skipped due to scanning modules"));
  EXPECT_EQ(rig.At(9).DetectState(), dsDetecting);
  rig.DescribeAll();
  EXPECT_EQ(rig.At(9).DetectState(), dsPresent);
}

// Lines that the merge is given directly: names cut, unreadable lines skipped.
TEST(Detection, MergeSkipsUnreadableLinesAndCutsTheName) {
  TRig rig(kScenario, 0);
  const int count = rig.Modules->Count();
  const std::string longName(100, 'n');
  MergeDetectList(*rig.Modules, {"garbage", " 12 " + std::string("KSU") + longName, ""});
  EXPECT_EQ(rig.Modules->Count(), count + 1);
  TModule& m = rig.At(12);
  EXPECT_EQ(m.IDName(), "KSU" + longName);
  EXPECT_EQ(m.DeviceName(), ("KSU" + longName).substr(0, 80));
  EXPECT_EQ(m.DeviceType(), dtAutoSampler);
  EXPECT_EQ(m.DeviceMode(), TDeviceMode::dmVexnet);
}

struct TTypeRow {
  const char* Name;
  std::string Ident;
  TDeviceType Current, Expected;
};

TEST(Detection, TheIdentificationNamesTheType) {
  const std::vector<TTypeRow> rows = {
      {"detector", "KDU 1", dtUnknown, dtDetector},
      {"pump", "KPU 1", dtUnknown, dtPump},
      {"autosampler", "KSU 1", dtUnknown, dtAutoSampler},
      {"NUVR after KPU", "KPU NUVR", dtUnknown, dtDetector},
      {"KSU after KDU", "KSU KDU", dtUnknown, dtAutoSampler},
      {"none keeps the type", "THERMO", dtThermostat, dtThermostat},
      {"case matters", "kdu", dtPump, dtPump},
  };
  for (const TTypeRow& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(DeviceTypeOfIdentification(row.Ident, row.Current), row.Expected);
  }
}

// After a detection the channels take the devices found: the network channel is made with one
// entry per network device, and it resolves them to their modules.
TEST(Detection, TheNetworkChannelHoldsTheDevicesFound) {
  TRig rig;
  TChannels channels(*rig.Modules);
  TChannel* none = nullptr;
  EXPECT_FALSE(channels.FindChannel("Vexnet Default Channel", none));
  const TDetectionHooks saved = DetectionHooks();
  DetectionHooks().AfterMerge = [&channels](TModules&) { channels.EnsureNetworkChannel(); };
  const int found = rig.Modules->ScanForModules();
  DetectionHooks() = saved;
  EXPECT_EQ(found, 4);
  rig.DescribeAll();
  TChannel* channel = nullptr;
  ASSERT_TRUE(channels.FindChannel("Vexnet Default Channel", channel));
  std::vector<int> addrs;
  for (int i = 0; i < channel->ModuleCount(); ++i) addrs.push_back(channel->ModuleByIndex(i)->Addr());
  EXPECT_EQ(addrs, (std::vector<int>{3, 7, 9, 100}));
}

}  // namespace
}  // namespace elx::test
