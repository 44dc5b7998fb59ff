#pragma once
// The driver daemon's server: listens on an AF_UNIX SOCK_SEQPACKET socket, gives every accepted
// connection a handle of the driver core and answers its request frames (Wire.h).
//
// Single-threaded: only the thread that calls RunOnce touches the core (and calls OnControl and
// OnLog). Connections from processes of another user are refused.
//
// Sharing the daemon: the connections of one process (and session, Wire.h) are one client of
// the core, so that the devices' answers go to the program that asked. No process can crowd the
// others out: it holds at most Limits().MaxPerProcess connections (a further one is refused);
// when all Limits().MaxConnections are taken, the least recently used connection of the process
// that holds the most is closed for a newcomer of another process; every round serves one
// request of each connection that has one, starting with another connection each round; a
// round accepts at most Limits().MaxAcceptsPerRound connections. What a connection's handle may
// queue is bounded by the core (TVXDriverLimits); messages dropped for a full queue are logged
// (when the dropping starts, and how many when it ends), and a client that does not read the
// answers to its own requests is closed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace elx::vxdrv {

class TVXDriverCore;

struct TVXServerLimits {
  std::size_t MaxConnections = 128;
  std::size_t MaxPerProcess = 32;
  std::size_t MaxAcceptsPerRound = 32;
};

class TVXDriverServer {
 public:
  TVXDriverServer(TVXDriverCore& core, std::string socketPath, TVXServerLimits limits = {});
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
  const TVXServerLimits& Limits() const { return FLimits; }

  // Answers Control requests; none set: they fail with ENOTSUP.
  std::function<std::string(std::string_view)> OnControl;
  // Receives the server's log lines (listening, refused peers, damaged frames, lost connections,
  // full queues).
  std::function<void(std::string_view)> OnLog;

 private:
  struct TConnection {
    int Handle = 0;
    int Pid = 0;
    std::pair<int, uint32_t> Session;  // (process, session number)
    uint64_t Accepted = 0;              // order of acceptance
    uint64_t LastUsed = 0;              // round of the last request
    std::size_t DroppedSeen = 0;        // the core's drop count at the last look
    std::size_t DroppedFrom = 0;        // the count when the current dropping began
    bool Dropping = false;
  };

  void Log(const std::string& line) const;
  void Accept();
  // Makes room for one more connection of pid; false when it is to be refused.
  bool MakeRoom(int pid);
  // Serves one frame; false when the connection is to be closed.
  bool Serve(int fd, TConnection& c);
  int JoinSession(TConnection& c, uint32_t session);
  uint64_t ClientOf(const std::pair<int, uint32_t>& session);
  void ReleaseClient(const std::pair<int, uint32_t>& session);
  void WatchQueues();
  void Drop(int fd, const std::string& why = {});

  TVXDriverCore& FCore;
  std::string FSocketPath;
  TVXServerLimits FLimits;
  int FListenFd = -1;
  uint64_t FSocketInode = 0;   // of the socket file this server made
  uint64_t FSocketDevice = 0;
  std::map<int, TConnection> FConnections;  // by socket fd
  // The core's client of each (process, session) with its number of connections.
  std::map<std::pair<int, uint32_t>, std::pair<uint64_t, std::size_t>> FClients;
  uint64_t FNextClient = 1;
  uint64_t FRound = 0;
  uint64_t FAccepted = 0;
  std::size_t FStart = 0;  // where the next round begins serving
  std::vector<uint8_t> FBuffer;
};

}  // namespace elx::vxdrv
