#pragma once
// What the device and script commands share: the network they talk to and a scratch folder.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace elx {

class TScopedServices;
namespace vxdrv {
class TSocketDeviceFiles;
}
namespace sim {
class TInProcessNet;
}

// The driver daemon's socket as the desktop program finds it: VXNET_SOCKET, else "Socket Path"
// of the driver settings file VX_DRV.INI beside the settings file in use (SystemIniFileName()),
// else the default of the socket rule.
std::string DaemonSocketPath();

// The network the command talks to: the driver daemon on its socket, or a simulated network
// from a scenario file on a virtual clock. Installs itself in the services for its lifetime.
// A daemon that cannot be reached fails at once with a message that names the socket and tells
// to start vxnetd or to use --sim.
class TNetAccess {
 public:
  explicit TNetAccess(const std::string& scenarioFile);
  ~TNetAccess();
  TNetAccess(const TNetAccess&) = delete;
  TNetAccess& operator=(const TNetAccess&) = delete;
  // Lets ms pass: on the simulated network as virtual time, else as real time.
  void Pass(int64_t ms);
  bool Simulated() const { return FSim != nullptr; }

 private:
  std::unique_ptr<vxdrv::TSocketDeviceFiles> FSocket;
  std::unique_ptr<sim::TInProcessNet> FSim;
  std::unique_ptr<TScopedServices> FScope;
};

// A folder of its own under the temporary directory, removed with the object.
class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  std::string Path() const { return FPath.string(); }

 private:
  std::filesystem::path FPath;
};

}  // namespace elx
