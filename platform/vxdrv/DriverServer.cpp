#include "platform/vxdrv/DriverServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/vxdrv/DriverCore.h"
#include "platform/vxdrv/Wire.h"

namespace elx::vxdrv {

namespace {

// More connections than any set-up needs; beyond this newcomers are refused.
constexpr std::size_t kMaxConnections = 256;

[[noreturn]] void Throw(int err, const std::string& what) {
  throw std::system_error(err, std::generic_category(), what);
}

bool MakeAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// Creates every missing folder of dir with mode 0700.
void MakeFolders(const std::string& dir) {
  if (dir.empty()) return;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = dir.find('/', pos + 1);
    const std::string part = dir.substr(0, pos);
    struct stat st {};
    if (::stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) Throw(ENOTDIR, "driver socket folder " + part + " is not a folder");
      continue;
    }
    if (errno != ENOENT) Throw(errno, "driver socket folder " + part + " cannot be examined");
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      Throw(errno, "driver socket folder " + part + " cannot be created");
    ::chmod(part.c_str(), 0700);  // whatever the umask
  }
}

}  // namespace

TVXDriverServer::TVXDriverServer(TVXDriverCore& core, std::string socketPath)
    : FCore(core), FSocketPath(std::move(socketPath)), FBuffer(kVXWireMaxFrame + 1) {}

TVXDriverServer::~TVXDriverServer() {
  for (const auto& [fd, handle] : FConnections) {
    FCore.Close(handle);
    ::close(fd);
  }
  FConnections.clear();
  if (FListenFd >= 0) {
    ::close(FListenFd);
    // Only the socket file this server made: another daemon may have taken the path since.
    struct stat st {};
    if (::lstat(FSocketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
        static_cast<uint64_t>(st.st_ino) == FSocketInode && static_cast<uint64_t>(st.st_dev) == FSocketDevice)
      ::unlink(FSocketPath.c_str());
  }
}

void TVXDriverServer::Log(const std::string& line) const {
  if (OnLog) OnLog(line);
}

void TVXDriverServer::Listen() {
  if (FListenFd >= 0) return;
  sockaddr_un address;
  if (!MakeAddress(FSocketPath, address))
    Throw(ENAMETOOLONG, "driver socket path \"" + FSocketPath + "\" is empty or too long");
  const std::size_t slash = FSocketPath.rfind('/');
  if (slash != std::string::npos && slash > 0) MakeFolders(FSocketPath.substr(0, slash));

  // A socket file left by a daemon that ended without cleaning up is removed; a live one is not.
  struct stat st {};
  if (::lstat(FSocketPath.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) Throw(EEXIST, "driver socket path " + FSocketPath + " exists and is not a socket");
    const int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (probe < 0) Throw(errno, "driver socket " + FSocketPath + ": no socket for the probe");
    const int rc = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    const int err = errno;
    ::close(probe);
    if (rc == 0) Throw(EADDRINUSE, "another driver daemon listens on " + FSocketPath);
    if (err != ECONNREFUSED) Throw(err, "driver socket " + FSocketPath + " exists and cannot be probed");
    if (::unlink(FSocketPath.c_str()) != 0 && errno != ENOENT)
      Throw(errno, "stale driver socket " + FSocketPath + " cannot be removed");
    Log("removed the stale socket " + FSocketPath);
  } else if (errno != ENOENT) {
    Throw(errno, "driver socket " + FSocketPath + " cannot be examined");
  }

  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) Throw(errno, "driver socket " + FSocketPath + ": no socket");
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    const int err = errno;
    ::close(fd);
    Throw(err, "driver socket " + FSocketPath + " cannot be bound");
  }
  if (::chmod(FSocketPath.c_str(), 0600) != 0 || ::lstat(FSocketPath.c_str(), &st) != 0 || ::listen(fd, 64) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(FSocketPath.c_str());
    Throw(err, "driver socket " + FSocketPath + " cannot be set up for listening");
  }
  FSocketInode = static_cast<uint64_t>(st.st_ino);
  FSocketDevice = static_cast<uint64_t>(st.st_dev);
  FListenFd = fd;
  Log("listening on " + FSocketPath);
}

int TVXDriverServer::RunOnce(int timeoutMs) {
  std::vector<pollfd> fds;
  fds.reserve(FConnections.size() + 1);
  if (FListenFd >= 0) fds.push_back({FListenFd, POLLIN, 0});
  for (const auto& [fd, handle] : FConnections) fds.push_back({fd, POLLIN, 0});
  if (fds.empty()) return 0;
  const int ready = ::poll(fds.data(), fds.size(), timeoutMs < 0 ? 0 : timeoutMs);
  if (ready <= 0) return 0;  // nothing, or a signal: the caller comes again

  int served = 0;
  for (const pollfd& p : fds) {
    if (p.revents == 0) continue;
    if (p.fd == FListenFd) {
      Accept();
      continue;
    }
    const auto it = FConnections.find(p.fd);
    if (it == FConnections.end()) continue;
    if (p.revents & POLLIN) {
      if (Serve(p.fd, it->second)) {
        ++served;
        continue;
      }
    }
    Drop(p.fd);
  }
  return served;
}

void TVXDriverServer::Accept() {
  for (;;) {
    const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) Log(std::string("accept failed: ") + std::strerror(errno));
      return;
    }
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
      Log(std::string("refused a connection whose peer is unknown: ") + std::strerror(errno));
      ::close(fd);
      continue;
    }
    if (peer.uid != ::geteuid()) {
      Log("refused a connection of uid " + std::to_string(peer.uid) + " (pid " + std::to_string(peer.pid) +
          "): only uid " + std::to_string(::geteuid()) + " may use the driver");
      ::close(fd);
      continue;
    }
    if (FConnections.size() >= kMaxConnections) {
      Log("refused a connection of pid " + std::to_string(peer.pid) + ": too many connections");
      ::close(fd);
      continue;
    }
    const int handle = FCore.Open();
    FConnections.emplace(fd, handle);
    Log("connection of pid " + std::to_string(peer.pid) + " opened handle " + std::to_string(handle));
  }
}

bool TVXDriverServer::Serve(int fd, int handle) {
  ssize_t n;
  do {
    n = ::recv(fd, FBuffer.data(), FBuffer.size(), MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
  if (n == 0) return false;  // the client went away

  std::string why;
  const std::vector<uint8_t> answer =
      VXServeFrame(FCore, handle, {FBuffer.data(), static_cast<std::size_t>(n)}, OnControl, &why);
  if (!why.empty()) Log("handle " + std::to_string(handle) + ": damaged request: " + why);
  // The client waits for each answer before its next request, so there is room for it; a client
  // that does not read its answers is dropped rather than waited for.
  do {
    n = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(answer.size())) {
    if (n < 0 && errno != EPIPE && errno != ECONNRESET)
      Log("handle " + std::to_string(handle) + ": answer not sent: " + std::strerror(errno));
    return false;
  }
  return true;
}

void TVXDriverServer::Drop(int fd) {
  const auto it = FConnections.find(fd);
  if (it == FConnections.end()) return;
  FCore.Close(it->second);
  Log("connection of handle " + std::to_string(it->second) + " closed");
  ::close(fd);
  FConnections.erase(it);
}

}  // namespace elx::vxdrv
