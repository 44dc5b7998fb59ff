#pragma once
// The driver daemon's server: listens on an AF_UNIX SOCK_SEQPACKET socket, gives every accepted
// connection a handle of the driver core and answers its request frames (Wire.h).
//
// Single-threaded: only the thread that calls RunOnce touches the core (and calls OnControl and
// OnLog). Connections from processes of another user are refused.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace elx::vxdrv {

class TVXDriverCore;

class TVXDriverServer {
 public:
  TVXDriverServer(TVXDriverCore& core, std::string socketPath);
  // Closes every connection (and its handle) and removes the socket file.
  ~TVXDriverServer();
  TVXDriverServer(const TVXDriverServer&) = delete;
  TVXDriverServer& operator=(const TVXDriverServer&) = delete;

  // Creates the socket's directory (mode 0700) when missing, removes a stale socket file (a
  // socket nobody listens on), binds, sets mode 0600 and listens. Throws std::system_error with
  // a text that names the path when any of this fails.
  void Listen();
  // One round: waits at most timeoutMs for activity, accepts new connections and serves one
  // request of every connection that has one. Returns the number of requests served.
  int RunOnce(int timeoutMs);

  const std::string& SocketPath() const { return FSocketPath; }
  bool Listening() const { return FListenFd >= 0; }
  std::size_t Connections() const { return FConnections.size(); }

  // Answers Control requests; none set: they fail with ENOTSUP.
  std::function<std::string(std::string_view)> OnControl;
  // Receives the server's log lines (listening, refused peers, damaged frames, lost connections).
  std::function<void(std::string_view)> OnLog;

 private:
  void Log(const std::string& line) const;
  void Accept();
  // Serves one frame; false when the connection is to be closed.
  bool Serve(int fd, int handle);
  void Drop(int fd);

  TVXDriverCore& FCore;
  std::string FSocketPath;
  int FListenFd = -1;
  uint64_t FSocketInode = 0;   // of the socket file this server made
  uint64_t FSocketDevice = 0;
  std::map<int, int> FConnections;  // socket fd -> core handle
  std::vector<uint8_t> FBuffer;
};

}  // namespace elx::vxdrv
