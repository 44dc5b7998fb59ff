#pragma once
// The driver's device file, as the driver handle uses it: open by path, I/O control calls with
// an input and an output buffer, and plain reads and writes of message data. The application
// installs the implementation that reaches the driver (a socket to the driver daemon, or a
// driver running in the same process for tests) as TVXServices::DeviceFiles.
//
// Every call reports failure by returning false and setting osError to an errno value; it never
// throws for a failure of the driver.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace elx {

class IVXDeviceFile {
 public:
  virtual ~IVXDeviceFile() = default;
  // A number that identifies the open handle in trace lines (its low 16 bits are shown).
  virtual int Handle() const = 0;
  // One I/O control call. On success, returned holds the number of bytes written to out.
  virtual bool IoControl(uint32_t code, const void* in, std::size_t inSize, void* out,
                         std::size_t outSize, std::size_t& returned, int& osError) = 0;
  // Writes message data; written holds the number of bytes taken.
  virtual bool Write(const void* data, std::size_t count, std::size_t& written, int& osError) = 0;
  // Reads message data; read holds the number of bytes delivered (fewer at the end of the data).
  virtual bool Read(void* data, std::size_t count, std::size_t& read, int& osError) = 0;
  // Non-zero once the connection to the driver is gone (the driver stopped or restarted): the
  // errno value of the failure that ended it. Every later call fails; only a new Open of the
  // device file reaches the driver again.
  virtual int LostError() const { return 0; }
};

class IVXDeviceFiles {
 public:
  virtual ~IVXDeviceFiles() = default;
  // Opens the device file "\\.\" + name; null with osError set when that fails.
  virtual std::unique_ptr<IVXDeviceFile> Open(const std::string& path, int& osError) = 0;
  // Brings a missing driver up again ("ReinstallDriver"); true when it reports success.
  virtual bool Reinstall() { return false; }
};

}  // namespace elx
