#pragma once
// Device files that reach a driver core in the same process (tests, single-process set-ups).
// Each opened file is one handle of the core, closed when the file is destroyed. The core must
// outlive every file opened on it.
#include <memory>
#include <string>

#include "platform/vxdrv/DeviceFile.h"
#include "platform/vxdrv/DriverCore.h"

namespace elx::vxdrv {

// The path of the device file named deviceName: "\\.\" + deviceName.
std::string VXDevicePath(const std::string& deviceName);

class TInProcessDeviceFiles : public elx::IVXDeviceFiles {
 public:
  explicit TInProcessDeviceFiles(TVXDriverCore& core, std::string deviceName = "VX_DRV");
  // Accepts exactly VXDevicePath(deviceName); any other path gives ENOENT.
  std::unique_ptr<elx::IVXDeviceFile> Open(const std::string& path, int& osError) override;

 private:
  TVXDriverCore& FCore;
  std::string FDeviceName;
};

}  // namespace elx::vxdrv
