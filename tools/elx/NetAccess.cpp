#include "tools/elx/NetAccess.h"

#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>

#include "core/Services.h"
#include "platform/vxdrv/SocketDeviceFiles.h"
#include "platform/vxdrv/SocketPath.h"
#include "sim/InProcessNet.h"

namespace elx {

TNetAccess::TNetAccess(const std::string& scenarioFile) {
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

TNetAccess::~TNetAccess() = default;

void TNetAccess::Pass(int64_t ms) {
  if (FSim)
    FSim->Advance(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TTempFolder::TTempFolder() {
  std::random_device rd;
  FPath = std::filesystem::temp_directory_path() / ("elx-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(FPath);
}

TTempFolder::~TTempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
}

}  // namespace elx
