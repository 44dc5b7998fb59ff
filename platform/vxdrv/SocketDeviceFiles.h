#pragma once
// Device files that reach the driver daemon through its socket (Wire.h). Each opened file is
// one connection, and so one handle of the daemon's driver; every call sends one request and
// waits for its answer.
//
// Errors: Open gives ENOENT or ECONNREFUSED when no daemon listens, EACCES when the socket
// belongs to a process of another user (not root); a call whose answer does not come within
// the timeout gives ETIMEDOUT; after a timeout, a damaged answer or a lost connection every
// call gives EPIPE, and LostError tells the failure that ended the connection.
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
  // Joins the process's session of that number (see Wire.h).
  bool JoinSession(uint32_t session, int& osError);
  bool Lost() const { return FLostError != 0; }
  int LostError() const override { return FLostError; }

 private:
  // One request and its answer's payload; false with osError set for a failed call.
  bool Call(uint32_t kind, uint32_t argument, const void* payload, std::size_t size,
            std::vector<uint8_t>& answer, int& osError);
  // Gives the connection up: err ended it (EPIPE when nothing more is known).
  bool Lose(int& osError, int err = EPIPE);

  int FFd;
  int FTimeoutMs;
  int FLostError = 0;
};

class TSocketDeviceFiles : public elx::IVXDeviceFiles {
 public:
  // session: 0 for the program that the process is; a process that plays several programs
  // on one daemon (tests) gives each its own number.
  explicit TSocketDeviceFiles(std::string socketPath, std::string deviceName = "VX_DRV", uint32_t session = 0);
  // Accepts exactly "\\.\" + deviceName (else ENOENT) and connects.
  std::unique_ptr<elx::IVXDeviceFile> Open(const std::string& path, int& osError) override;
  // Connects without the path check (control clients of the daemon).
  std::unique_ptr<TSocketDeviceFile> Connect(int& osError) const;

  const std::string& SocketPath() const { return FSocketPath; }
  // How long a call waits for its answer (5000 ms unless set).
  void SetTimeoutMs(int ms) { FTimeoutMs = ms; }

  // The driver daemon program that Reinstall starts (none by default: Reinstall fails).
  void SetDaemonProgram(std::string program) { FDaemonProgram = std::move(program); }
  // Bringing the driver up again means starting the daemon on this socket, in a session of its
  // own so that it outlives the program: true when it accepts connections within a few seconds.
  bool Reinstall() override;

 private:
  std::string FSocketPath;
  std::string FDeviceName;
  std::string FDaemonProgram;
  uint32_t FSession = 0;
  int FTimeoutMs = 5000;
};

}  // namespace elx::vxdrv
