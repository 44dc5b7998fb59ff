#pragma once
// Device files that reach a driver core in the same process (tests, single-process set-ups).
// Each opened file is one handle of the core, closed when the file is destroyed. The core must
// outlive every file opened on it (or be let go of with Stop first).
#include <memory>
#include <string>

#include "platform/vxdrv/DeviceFile.h"
#include "platform/vxdrv/DriverCore.h"

namespace elx::vxdrv {

// The path of the device file named deviceName: "\\.\" + deviceName.
std::string VXDevicePath(const std::string& deviceName);

class TInProcessDeviceFiles : public elx::IVXDeviceFiles {
 public:
  // The files' handles belong to the core's client `client` (one program).
  explicit TInProcessDeviceFiles(TVXDriverCore& core, std::string deviceName = "VX_DRV", uint64_t client = 0);
  // Accepts exactly VXDevicePath(deviceName); any other path gives ENOENT. While the driver is
  // stopped: ECONNREFUSED.
  std::unique_ptr<elx::IVXDeviceFile> Open(const std::string& path, int& osError) override;

  // The driver stops, as a daemon that ends: every file opened so far has lost its connection
  // (LostError EPIPE, every call fails with EPIPE; its handle is not closed on the core, which
  // may go now), and opening fails until Start.
  void Stop();
  // The driver runs again on this core (a new one, say).
  void Start(TVXDriverCore& core);
  bool Stopped() const;

 private:
  struct TLink;
  std::shared_ptr<TLink> FLink;
  std::string FDeviceName;
  uint64_t FClient;
};

}  // namespace elx::vxdrv
