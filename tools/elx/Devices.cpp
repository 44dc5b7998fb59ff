#include "tools/elx/Devices.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "app/Settings.h"
#include "core/Services.h"
#include "net/Detect.h"
#include "net/Modules.h"
#include "net/VXDriver.h"
#include "tools/elx/Command.h"
#include "tools/elx/NetAccess.h"

namespace elx {

namespace {

// How long a device may take to describe itself, and how long its first values may take after.
constexpr int64_t kDescribeTimeoutMs = 30'000;
constexpr int64_t kValuesMs = 500;
constexpr int64_t kTimerStepMs = 10;

// [Devices] MaxVXAddr of the settings file (20 when not set).
int32_t MaxVXAddr() {
  int32_t maxAddr = 20;
  TIniFile ini(SystemIniFileName());
  ReadWriteSetting(&ini, kSettingRead, "Devices", {'l', &maxAddr, "MaxVXAddr"});
  return maxAddr;
}

struct TDeviceArgs {
  std::string Scenario;
  std::string Address;
};

int Detect(const TDeviceArgs& a, TCommandRun& run) {
  const int32_t maxAddr = MaxVXAddr();
  TNetAccess net(a.Scenario);
  TVXDriver driver;
  std::vector<std::string> list;
  DetectModules(driver, list, maxAddr);
  for (const std::string& line : list) run.Out << line << '\n';
  return 0;
}

int Props(const TDeviceArgs& a, TCommandRun& run) {
  if (a.Address.empty()) throw TUsageError("props: one address is needed");
  int addr = 0;
  try {
    size_t used = 0;
    addr = std::stoi(a.Address, &used);
    if (used != a.Address.size()) addr = 0;
  } catch (const std::exception&) {
    addr = 0;
  }
  if (addr < 1 || addr > 255) throw TUsageError("props: the address must be from 1 to 255");

  TNetAccess net(a.Scenario);
  TTempFolder dir;
  TModulesSettings settings;
  settings.ShouldAutoScanForModules = false;
  TModules modules(dir.Path(), settings);
  if (!modules.Driver()) throw std::runtime_error("The network driver cannot be opened.");
  TModule& m = modules.CreateModule(addr);
  m.SetDeviceMode(TDeviceMode::dmVexnet);
  m.StartDescribe();
  for (int64_t t = 0; t < kDescribeTimeoutMs && m.IsDetecting(); t += kTimerStepMs) {
    net.Pass(kTimerStepMs);
    modules.DoTimer();
  }
  if (m.IsDetecting() || m.DetectState() != TModuleDetectState::dsPresent)
    throw std::runtime_error("No device answers at address " + std::to_string(addr) + ".");
  for (int64_t t = 0; t < kValuesMs; t += kTimerStepMs) {  // the first values come in
    net.Pass(kTimerStepMs);
    modules.DoTimer();
  }
  for (int i = 0; i < m.PropCount(); ++i) {
    const TModuleProp& p = m.Prop(i);
    run.Out << p.PropDesc() << '\t' << p.TypeDesc() << '\t' << p.UserValStr() << '\n';
  }
  return 0;
}

}  // namespace

void AddDeviceCommands(TCommands& commands) {
  auto detect = std::make_shared<TDeviceArgs>();
  CLI::App& d = commands.Add("detect",
                             "detection lines of the devices on the instrument network",
                             [detect](TCommandRun& run) { return Detect(*detect, run); });
  d.add_option("--sim", detect->Scenario, "a simulated network from this scenario file, on virtual time")
      ->type_name("SCENARIO.json");

  auto props = std::make_shared<TDeviceArgs>();
  CLI::App& p = commands.Add("props",
                             "the properties of the device at ADDR: name, type and value",
                             [props](TCommandRun& run) { return Props(*props, run); }, "one address is needed");
  p.add_option("ADDR", props->Address, "the device's network address, 1 to 255");
  p.add_option("--sim", props->Scenario, "a simulated network from this scenario file, on virtual time")
      ->type_name("SCENARIO.json");
}

}  // namespace elx
