#include "tools/elx/Devices.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <thread>

#include "app/Settings.h"
#include "core/Services.h"
#include "net/Detect.h"
#include "net/Modules.h"
#include "net/VXDriver.h"
#include "platform/vxdrv/SocketDeviceFiles.h"
#include "platform/vxdrv/SocketPath.h"
#include "sim/InProcessNet.h"
#include "tools/elx/Command.h"

namespace elx {

namespace {

// How long a device may take to describe itself, and how long its first values may take after.
constexpr int64_t kDescribeTimeoutMs = 30'000;
constexpr int64_t kValuesMs = 500;
constexpr int64_t kTimerStepMs = 10;

// The network the command talks to: the driver daemon on its socket, or a simulated network
// from a scenario file on a virtual clock. Installs itself in the services for its lifetime.
class TNetAccess {
 public:
  explicit TNetAccess(const std::string& scenarioFile) {
    TVXServices s = Services();
    if (scenarioFile.empty()) {
      FSocket = std::make_unique<vxdrv::TSocketDeviceFiles>(vxdrv::VXNetSocketPath(""));
      s.DeviceFiles = FSocket.get();
      s.Ticks = SystemTicks;
      s.ProcessEvents = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    } else {
      sim::TSimScenarioResult r = sim::LoadScenarioFile(scenarioFile);
      if (!r.Ok) throw std::runtime_error(r.Error);
      FSim = std::make_unique<sim::TInProcessNet>(std::move(r.Scenario));
      s.DeviceFiles = &FSim->DeviceFiles();
      s.Ticks = [this] { return FSim->Ticks(); };
      s.ProcessEvents = [this] { FSim->ProcessEvents(); };
    }
    FScope = std::make_unique<TScopedServices>(std::move(s));
  }
  // Lets ms pass: on the simulated network as virtual time, else as real time.
  void Pass(int64_t ms) {
    if (FSim)
      FSim->Advance(ms);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }

 private:
  std::unique_ptr<vxdrv::TSocketDeviceFiles> FSocket;
  std::unique_ptr<sim::TInProcessNet> FSim;
  std::unique_ptr<TScopedServices> FScope;
};

// A folder of its own under the temporary directory, removed with the object.
class TTempFolder {
 public:
  TTempFolder() {
    std::random_device rd;
    FPath = std::filesystem::temp_directory_path() / ("elx-props-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(FPath);
  }
  ~TTempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  std::string Path() const { return FPath.string(); }

 private:
  std::filesystem::path FPath;
};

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
