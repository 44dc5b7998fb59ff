/*
 * Sets up, for a command's lifetime, the services the device code uses. On the real network it
 * connects to the driver daemon's socket, with system ticks and a 1 ms sleep as event processing.
 * On a simulated network it builds an in-process network from a scenario file, whose virtual clock
 * and events drive the services. A temporary folder, removed with its object, serves as scratch
 * space.
 */
#include "tools/elx/NetAccess.h"

#include <chrono>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>

#include "app/Settings.h"
#include "core/FileNames.h"
#include "core/Services.h"
#include "net/DriverSettings.h"
#include "platform/vxdrv/SocketDeviceFiles.h"
#include "platform/vxdrv/SocketPath.h"
#include "sim/InProcessNet.h"

namespace elx {

namespace {

// The driver settings file beside the settings file in use.
std::string DriverSettingsFileName() {
  const std::filesystem::path ini(SystemIniFileName());
  // A settings path without a folder means the current directory; the file is then found there by
  // FindFileNoCase.
  const std::string dir = ini.has_parent_path() ? ini.parent_path().string() : std::string(".");
  return FindFileNoCase(dir, "VX_DRV.INI");
}

}  // namespace

std::string DaemonSocketPath() {
  TVXDriverSettings settings;
  // The driver settings are read anew on each call, and their SocketPath is passed to
  // VXNetSocketPath.
  LoadDriverSettings(settings, DriverSettingsFileName());
  return vxdrv::VXNetSocketPath(settings.SocketPath);
}

TNetAccess::TNetAccess(const std::string& scenarioFile) {
  TVXServices s = Services();
  if (scenarioFile.empty()) {
    FSocket = std::make_unique<vxdrv::TSocketDeviceFiles>(DaemonSocketPath());
    // Nobody there: said plainly, before any driver handle tries.
    int error = 0;
    // On failure, the error code from Connect is turned into text by strerror.
    if (!FSocket->Connect(error))
      throw std::runtime_error("The network driver cannot be reached: no driver daemon answers on " +
                               FSocket->SocketPath() + " (" + std::strerror(error) +
                               "). Start vxnetd, or use --sim SCENARIO.json for a simulated network.");
    s.DriverSettingsFile = DriverSettingsFileName();
    s.DeviceFiles = FSocket.get();
    s.Ticks = SystemTicks;
    // Event processing on the real network is a 1 ms sleep, so polling loops wait instead of
    // spinning.
    s.ProcessEvents = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
  } else {
    sim::TSimScenarioResult r = sim::LoadScenarioFile(scenarioFile);
    if (!r.Ok) throw std::runtime_error(r.Error);
    FSim = std::make_unique<sim::TInProcessNet>(std::move(r.Scenario));
    s.DeviceFiles = &FSim->DeviceFiles();
    // These lambdas capture this. FScope is declared after FSim, so it is destroyed first and the
    // services never call a destroyed network.
    s.Ticks = [this] { return FSim->Ticks(); };
    s.ProcessEvents = [this] { FSim->ProcessEvents(); };
  }
  FScope = std::make_unique<TScopedServices>(std::move(s));
}

TNetAccess::~TNetAccess() = default;

void TNetAccess::Pass(int64_t ms) {
  if (FSim)
    FSim->Advance(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TTempFolder::TTempFolder() {
  std::random_device rd;
  // Two random numbers are joined into the folder name. create_directories throws if the folder
  // cannot be made.
  FPath = std::filesystem::temp_directory_path() / ("elx-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(FPath);
}

TTempFolder::~TTempFolder() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(FPath, ec);
}

}  // namespace elx
