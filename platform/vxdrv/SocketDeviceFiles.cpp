/*
 * Implements device files over the daemon's SOCK_SEQPACKET socket. TSocketDeviceFiles::Connect
 * connects, checks the peer's uid and may join a session. Each file call becomes one request
 * frame, and Call waits for one answer frame under a single deadline. A timeout, a failed send or
 * receive, or an answer that does not match its request marks the file lost through Lose, after
 * which every call fails with EPIPE; an error carried in a valid answer fails only that call.
 * Reinstall starts the daemon program and waits for its socket to accept.
 */
#include "platform/vxdrv/SocketDeviceFiles.h"

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/vxdrv/DriverCore.h"
#include "platform/vxdrv/InProcessDeviceFiles.h"
#include "platform/vxdrv/Wire.h"

// Passed to posix_spawn so that the daemon inherits this process's environment.
extern char** environ;

namespace elx::vxdrv {

namespace {

// Waits until fd is ready for events or the deadline passes; false on timeout or error (errno).
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  // The time left is recomputed on each pass, so retries after EINTR do not extend the deadline;
  // once the deadline has passed, poll runs with timeout 0.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
    if (n > 0) return true;
    if (n == 0) {
      errno = ETIMEDOUT;
      return false;
    }
    if (errno != EINTR) return false;
  }
}

}  // namespace

TSocketDeviceFile::TSocketDeviceFile(int fd, int timeoutMs) : FFd(fd), FTimeoutMs(timeoutMs) {}

TSocketDeviceFile::~TSocketDeviceFile() {
  if (FFd >= 0) ::close(FFd);
}

bool TSocketDeviceFile::Lose(int& osError, int err) {
  // Only the first loss is kept as LostError. Callers see ETIMEDOUT for a timeout and EPIPE for
  // every other loss.
  if (FLostError == 0) FLostError = err != 0 ? err : EPIPE;
  osError = err == ETIMEDOUT ? ETIMEDOUT : EPIPE;
  return false;
}

bool TSocketDeviceFile::Call(uint32_t kind, uint32_t argument, const void* payload, std::size_t size,
                             std::vector<uint8_t>& answer, int& osError) {
  answer.clear();
  if (FLostError != 0) {
    osError = EPIPE;
    return false;
  }
  TVXWireRequest request{static_cast<TVXWireKind>(kind), argument, {}};
  if (size > 0) {
    const auto* p = static_cast<const uint8_t*>(payload);
    request.Payload.assign(p, p + size);
  }
  const std::vector<uint8_t> frame = EncodeRequest(request);
  // An empty frame from EncodeRequest means the request cannot be encoded; the connection stays
  // usable.
  if (frame.empty()) {
    osError = EMSGSIZE;
    return false;
  }
  // One deadline covers both the send and the wait for the answer: with FTimeoutMs 1000, both
  // together must finish within a second.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FTimeoutMs);
  // After a timeout the answers would no longer match the requests: the connection is given up.
  if (!WaitFor(FFd, POLLOUT, deadline)) return Lose(osError, errno == ETIMEDOUT ? ETIMEDOUT : EPIPE);
  ssize_t n;
  do {
    n = ::send(FFd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(frame.size())) return Lose(osError, n < 0 && errno == ECONNRESET ? ECONNRESET : EPIPE);

  // One byte more than a frame, so an oversized record shows as n > kVXWireMaxFrame and gives up
  // the connection.
  std::vector<uint8_t> buffer(kVXWireMaxFrame + 1);
  for (;;) {
    if (!WaitFor(FFd, POLLIN, deadline)) return Lose(osError, errno == ETIMEDOUT ? ETIMEDOUT : EPIPE);
    n = ::recv(FFd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    // EAGAIN after poll goes back to waiting against the same deadline.
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    break;
  }
  if (n <= 0 || static_cast<std::size_t>(n) > kVXWireMaxFrame) return Lose(osError);
  const std::optional<TVXWireAnswer> decoded = DecodeAnswer({buffer.data(), static_cast<std::size_t>(n)});
  if (!decoded) return Lose(osError);
  // A valid answer that carries an error fails only this call; the connection stays usable.
  if (decoded->Error != 0) {
    osError = decoded->Error;
    return false;
  }
  answer = decoded->Payload;
  return true;
}

bool TSocketDeviceFile::IoControl(uint32_t code, const void* in, std::size_t inSize, void* out,
                                  std::size_t outSize, std::size_t& returned, int& osError) {
  returned = 0;
  if ((in == nullptr && inSize != 0) || (out == nullptr && outSize != 0)) {
    osError = EFAULT;
    return false;
  }
  // An output buffer smaller than VXControlOutputSize(code) fails with EINVAL before anything is
  // sent.
  if (outSize < VXControlOutputSize(code)) {
    osError = EINVAL;
    return false;
  }
  std::vector<uint8_t> answer;
  if (!Call(static_cast<uint32_t>(TVXWireKind::IoControl), code, in, inSize, answer, osError)) return false;
  // An answer larger than the caller's buffer is taken as out of step with the request and gives
  // up the connection.
  if (answer.size() > outSize) return Lose(osError);
  if (!answer.empty()) std::memcpy(out, answer.data(), answer.size());
  returned = answer.size();
  return true;
}

bool TSocketDeviceFile::Write(const void* data, std::size_t count, std::size_t& written, int& osError) {
  written = 0;
  if (data == nullptr && count != 0) {
    osError = EFAULT;
    return false;
  }
  std::vector<uint8_t> answer;
  if (!Call(static_cast<uint32_t>(TVXWireKind::Write), 0, data, count, answer, osError)) return false;
  if (answer.size() != 4) return Lose(osError);
  // The count comes as four little-endian bytes: 0x10 0x01 0x00 0x00 gives 272.
  const uint32_t n = static_cast<uint32_t>(answer[0]) | static_cast<uint32_t>(answer[1]) << 8 |
                     static_cast<uint32_t>(answer[2]) << 16 | static_cast<uint32_t>(answer[3]) << 24;
  // A daemon that claims more bytes written than were sent has lost step, so the connection is
  // given up.
  if (n > count) return Lose(osError);
  written = n;
  return true;
}

bool TSocketDeviceFile::Read(void* data, std::size_t count, std::size_t& read, int& osError) {
  read = 0;
  if (data == nullptr && count != 0) {
    osError = EFAULT;
    return false;
  }
  // No message is longer than a frame: a larger count reads the rest all the same.
  const std::size_t asked = std::min(count, kVXWireMaxPayload);
  std::vector<uint8_t> answer;
  if (!Call(static_cast<uint32_t>(TVXWireKind::Read), static_cast<uint32_t>(asked), nullptr, 0, answer, osError))
    return false;
  // More bytes than asked for means the answer does not match the request.
  if (answer.size() > asked) return Lose(osError);
  if (!answer.empty()) std::memcpy(data, answer.data(), answer.size());
  read = answer.size();
  return true;
}

bool TSocketDeviceFile::JoinSession(uint32_t session, int& osError) {
  std::vector<uint8_t> answer;
  return Call(static_cast<uint32_t>(TVXWireKind::Session), session, nullptr, 0, answer, osError);
}

bool TSocketDeviceFile::Control(std::string_view request, std::string& answer, int& osError) {
  answer.clear();
  std::vector<uint8_t> bytes;
  if (!Call(static_cast<uint32_t>(TVXWireKind::Control), 0, request.data(), request.size(), bytes, osError))
    return false;
  answer.assign(bytes.begin(), bytes.end());
  return true;
}

TSocketDeviceFiles::TSocketDeviceFiles(std::string socketPath, std::string deviceName, uint32_t session)
    : FSocketPath(std::move(socketPath)), FDeviceName(std::move(deviceName)), FSession(session) {}

std::unique_ptr<elx::IVXDeviceFile> TSocketDeviceFiles::Open(const std::string& path, int& osError) {
  if (path != VXDevicePath(FDeviceName)) {
    osError = ENOENT;
    return nullptr;
  }
  return Connect(osError);
}

std::unique_ptr<TSocketDeviceFile> TSocketDeviceFiles::Connect(int& osError) const {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An empty path gives ENOENT, and one too long for sun_path gives ENAMETOOLONG.
  if (FSocketPath.empty() || FSocketPath.size() >= sizeof(address.sun_path)) {
    osError = FSocketPath.empty() ? ENOENT : ENAMETOOLONG;
    return nullptr;
  }
  std::memcpy(address.sun_path, FSocketPath.data(), FSocketPath.size());
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    osError = errno;
    return nullptr;
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    osError = errno;
    ::close(fd);
    return nullptr;
  }
  // Only a daemon of our own user (or root) may play the driver for us.
  ucred peer{};
  socklen_t length = sizeof(peer);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
      (peer.uid != ::geteuid() && peer.uid != 0)) {
    osError = EACCES;
    ::close(fd);
    return nullptr;
  }
  auto file = std::make_unique<TSocketDeviceFile>(fd, FTimeoutMs);
  // If joining the session fails, the file and its socket are destroyed, and osError holds the
  // call's error.
  if (FSession != 0 && !file->JoinSession(FSession, osError)) return nullptr;
  return file;
}

bool TSocketDeviceFiles::Reinstall() {
  if (FDaemonProgram.empty()) return false;
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // POSIX_SPAWN_SETSID puts the daemon in a new session of its own, apart from the caller's
  // terminal and process group.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::string program = FDaemonProgram, socketOption = "--socket", socketPath = FSocketPath, quiet = "--quiet";
  // argv needs writable char pointers, so the arguments are copied into local strings first.
  char* argv[] = {program.data(), socketOption.data(), socketPath.data(), quiet.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) return false;
  // Up to 300 tries 10 ms apart, about three seconds. A successful probe connection is closed at
  // once, because the returned file is discarded.
  for (int i = 0; i < 300; ++i) {
    int err = 0;
    if (Connect(err)) return true;
    // The daemon ended (a socket in use, a bad setting): no use waiting.
    int status = 0;
    // WNOHANG only checks whether the daemon has already exited; a running daemon is not waited
    // for.
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace elx::vxdrv
