#pragma once
// Device files that reach the driver daemon through its socket (Wire.h). Each opened file is
// one connection, and so one handle of the daemon's driver; every call sends one request and
// waits for its answer.
//
// Errors: Open gives ENOENT or ECONNREFUSED when no daemon listens, EACCES when the socket
// belongs to a process of another user (not root); a call whose answer does not come within
// the timeout gives ETIMEDOUT; after a timeout, a damaged answer or a lost connection every
// call gives EPIPE.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vxdrv/DeviceFile.h"

namespace elx::vxdrv {

class TSocketDeviceFile final : public elx::IVXDeviceFile {
 public:
  TSocketDeviceFile(int fd, int timeoutMs);
  ~TSocketDeviceFile() override;
  TSocketDeviceFile(const TSocketDeviceFile&) = delete;
  TSocketDeviceFile& operator=(const TSocketDeviceFile&) = delete;

  // The socket's file descriptor.
  int Handle() const override { return FFd; }
  bool IoControl(uint32_t code, const void* in, std::size_t inSize, void* out, std::size_t outSize,
                 std::size_t& returned, int& osError) override;
  bool Write(const void* data, std::size_t count, std::size_t& written, int& osError) override;
  bool Read(void* data, std::size_t count, std::size_t& read, int& osError) override;
  // A control text for the daemon; its answer text.
  bool Control(std::string_view request, std::string& answer, int& osError);
  bool Lost() const { return FLost; }

 private:
  // One request and its answer's payload; false with osError set for a failed call.
  bool Call(uint32_t kind, uint32_t argument, const void* payload, std::size_t size,
            std::vector<uint8_t>& answer, int& osError);
  bool Lose(int& osError);

  int FFd;
  int FTimeoutMs;
  bool FLost = false;
};

class TSocketDeviceFiles : public elx::IVXDeviceFiles {
 public:
  explicit TSocketDeviceFiles(std::string socketPath, std::string deviceName = "VX_DRV");
  // Accepts exactly "\\.\" + deviceName (else ENOENT) and connects.
  std::unique_ptr<elx::IVXDeviceFile> Open(const std::string& path, int& osError) override;
  // Connects without the path check (control clients of the daemon).
  std::unique_ptr<TSocketDeviceFile> Connect(int& osError) const;

  const std::string& SocketPath() const { return FSocketPath; }
  // How long a call waits for its answer (5000 ms unless set).
  void SetTimeoutMs(int ms) { FTimeoutMs = ms; }

 private:
  std::string FSocketPath;
  std::string FDeviceName;
  int FTimeoutMs = 5000;
};

}  // namespace elx::vxdrv
