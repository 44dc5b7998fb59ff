/*
 * Runs the driver daemon's socket side. Listen prepares the folder, removes a stale socket file
 * and binds a nonblocking SOCK_SEQPACKET listener, and RunOnce then drives everything from one
 * poll per round. In a round, connections with a frame go through Serve, which decodes the
 * request, passes it to the core or to session handling and sends one answer; new peers are
 * accepted after that, and queue drop counts are checked last. FClients counts the connections of
 * each (pid, session) so they share one core client number. Outside the destructor, Drop is where
 * a connection ends.
 */
#include "platform/vxdrv/DriverServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "platform/vxdrv/DriverCore.h"
#include "platform/vxdrv/Wire.h"

namespace elx::vxdrv {

namespace {

// Wraps an errno value in std::system_error so callers get both the code and a message that names
// the path.
[[noreturn]] void Throw(int err, const std::string& what) {
  throw std::system_error(err, std::generic_category(), what);
}

// The struct is zeroed first and the path must be shorter than sun_path, so the copied path always
// stays zero-terminated; an empty path is rejected as well.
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
    // Walks the path prefix by prefix: for "/run/vx", searching from 1 finds 4 and examines
    // "/run", then finds npos and examines "/run/vx". Starting at pos + 1 skips a leading slash,
    // so "" is never examined.
    pos = dir.find('/', pos + 1);
    const std::string part = dir.substr(0, pos);
    struct stat st {};
    if (::stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) Throw(ENOTDIR, "driver socket folder " + part + " is not a folder");
      // A folder that already exists keeps its own mode; only prefixes that stat did not find get
      // the chmod below.
      continue;
    }
    if (errno != ENOENT) Throw(errno, "driver socket folder " + part + " cannot be examined");
    // EEXIST is accepted because the folder may appear between the stat and the mkdir.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      Throw(errno, "driver socket folder " + part + " cannot be created");
    ::chmod(part.c_str(), 0700);  // whatever the umask
  }
}

}  // namespace

// FBuffer holds one byte more than the largest frame, so a SOCK_SEQPACKET record longer than a
// frame arrives with more than kVXWireMaxFrame bytes instead of being cut to exactly the limit.
TVXDriverServer::TVXDriverServer(TVXDriverCore& core, std::string socketPath, TVXServerLimits limits)
    : FCore(core), FSocketPath(std::move(socketPath)), FLimits(limits), FBuffer(kVXWireMaxFrame + 1) {}

TVXDriverServer::~TVXDriverServer() {
  for (const auto& [fd, c] : FConnections) {
    FCore.Close(c.Handle);
    ::close(fd);
  }
  FConnections.clear();
  if (FListenFd >= 0) {
    ::close(FListenFd);
    // Only the socket file this server made: another daemon may have taken the path since.
    struct stat st {};
    // lstat does not follow a symlink placed at the path, and the inode and device must be the
    // ones recorded right after bind in Listen.
    if (::lstat(FSocketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
        static_cast<uint64_t>(st.st_ino) == FSocketInode && static_cast<uint64_t>(st.st_dev) == FSocketDevice)
      ::unlink(FSocketPath.c_str());
  }
}

void TVXDriverServer::Log(const std::string& line) const {
  if (OnLog) OnLog(line);
}

void TVXDriverServer::Listen() {
  // A second call while already listening does nothing.
  if (FListenFd >= 0) return;
  sockaddr_un address;
  if (!MakeAddress(FSocketPath, address))
    Throw(ENAMETOOLONG, "driver socket path \"" + FSocketPath + "\" is empty or too long");
  const std::size_t slash = FSocketPath.rfind('/');
  // slash > 0 skips a path directly under "/", and a path without a slash lies in the current
  // folder, so neither needs folders made.
  if (slash != std::string::npos && slash > 0) MakeFolders(FSocketPath.substr(0, slash));

  // A socket file left by a daemon that ended without cleaning up is removed; a live one is not.
  struct stat st {};
  if (::lstat(FSocketPath.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) Throw(EEXIST, "driver socket path " + FSocketPath + " exists and is not a socket");
    const int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (probe < 0) Throw(errno, "driver socket " + FSocketPath + ": no socket for the probe");
    // A successful connect means a live listener; ECONNREFUSED means a socket file nobody listens
    // on, the only case in which it is removed; any other error throws and leaves the file alone.
    const int rc = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    // errno is saved before close, which may overwrite it.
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

  // Nonblocking so that Accept can drain pending connections until EAGAIN without stalling the
  // round.
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) Throw(errno, "driver socket " + FSocketPath + ": no socket");
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    const int err = errno;
    ::close(fd);
    Throw(err, "driver socket " + FSocketPath + " cannot be bound");
  }
  // If the chmod to 0600, the lstat that records the new file's identity, or listen fails, the
  // file just bound is unlinked so no dead socket is left behind.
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
  ++FRound;
  // The connections in the order of this round: each round another one comes first.
  std::vector<pollfd> fds;
  fds.reserve(FConnections.size() + 1);
  for (const auto& [fd, c] : FConnections) fds.push_back({fd, POLLIN, 0});
  // With three connections and FStart 4, the vector is rotated by 4 % 3 = 1, so the second
  // connection in fd order is served first. The listener is appended after the rotation and always
  // stays last.
  if (!fds.empty()) std::rotate(fds.begin(), fds.begin() + static_cast<std::ptrdiff_t>(FStart++ % fds.size()), fds.end());
  if (FListenFd >= 0) fds.push_back({FListenFd, POLLIN, 0});
  if (fds.empty()) return 0;
  // A negative timeout becomes 0, so a round never blocks without limit.
  const int ready = ::poll(fds.data(), fds.size(), timeoutMs < 0 ? 0 : timeoutMs);
  if (ready <= 0) return 0;  // nothing, or a signal: the caller comes again

  int served = 0;
  bool accept = false;
  for (const pollfd& p : fds) {
    if (p.revents == 0) continue;
    if (p.fd == FListenFd) {
      accept = true;  // after the connections of this round, whose numbers it may reuse
      continue;
    }
    const auto it = FConnections.find(p.fd);
    if (it == FConnections.end()) continue;
    // POLLHUP or POLLERR without POLLIN, and a Serve that returns false, both lead to Drop.
    if (p.revents & POLLIN) {
      if (Serve(p.fd, it->second)) {
        ++served;
        continue;
      }
    }
    Drop(p.fd);
  }
  if (accept) Accept();
  // Runs only in rounds where poll reported activity, after any new connections are in place.
  WatchQueues();
  return served;
}

void TVXDriverServer::Accept() {
  // The limit counts accepted sockets, including ones refused afterwards. EINTR and ECONNABORTED
  // retry without counting, and a limit of 0 is treated as 1.
  for (std::size_t n = 0; n < std::max<std::size_t>(FLimits.MaxAcceptsPerRound, 1);) {
    const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) Log(std::string("accept failed: ") + std::strerror(errno));
      return;
    }
    ++n;
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
      Log(std::string("refused a connection whose peer is unknown: ") + std::strerror(errno));
      ::close(fd);
      continue;
    }
    // The peer's uid must equal the daemon's effective uid, so a root peer is refused too unless
    // the daemon runs as root.
    if (peer.uid != ::geteuid()) {
      Log("refused a connection of uid " + std::to_string(peer.uid) + " (pid " + std::to_string(peer.pid) +
          "): only uid " + std::to_string(::geteuid()) + " may use the driver");
      ::close(fd);
      continue;
    }
    if (!MakeRoom(peer.pid)) {
      ::close(fd);
      continue;
    }
    TConnection c;
    c.Pid = peer.pid;
    // A new connection starts in session 0 of its process, so the connections of one pid that join
    // no session share one core client.
    c.Session = {peer.pid, 0};
    c.Handle = FCore.Open(ClientOf(c.Session));
    // A running count that MakeRoom uses to break ties between connections with the same LastUsed.
    c.Accepted = ++FAccepted;
    c.LastUsed = FRound;
    FConnections.emplace(fd, c);
    Log("connection of pid " + std::to_string(peer.pid) + " opened handle " + std::to_string(c.Handle));
  }
}

bool TVXDriverServer::MakeRoom(int pid) {
  std::map<int, std::size_t> held;
  for (const auto& [fd, c] : FConnections) ++held[c.Pid];
  // held[pid] inserts 0 for a newcomer's pid. The per-process limit is checked before the overall
  // one, so it refuses even when there is room.
  if (held[pid] >= FLimits.MaxPerProcess) {
    Log("refused a connection of pid " + std::to_string(pid) + ": it holds " + std::to_string(held[pid]) +
        " connections already");
    return false;
  }
  if (FConnections.size() < std::max<std::size_t>(FLimits.MaxConnections, 1)) return true;
  // Full: the process that holds the most gives up its least recently used connection.
  int greedy = pid;
  for (const auto& [p, n] : held)
    if (n > held[greedy]) greedy = p;
  if (greedy == pid) {
    Log("refused a connection of pid " + std::to_string(pid) + ": too many connections");
    return false;
  }
  // greedy holds more connections than pid, so at least one, and the loop always finds a victim.
  auto victim = FConnections.end();
  for (auto it = FConnections.begin(); it != FConnections.end(); ++it) {
    if (it->second.Pid != greedy) continue;
    // The oldest LastUsed is chosen, and among equal rounds the earliest accepted.
    if (victim == FConnections.end() ||
        std::pair(it->second.LastUsed, it->second.Accepted) < std::pair(victim->second.LastUsed, victim->second.Accepted))
      victim = it;
  }
  Drop(victim->first, "made room for pid " + std::to_string(pid) + " (pid " + std::to_string(greedy) + " holds " +
                          std::to_string(held[greedy]) + " connections)");
  return true;
}

// The first connection of (1234, 0) inserts a zero pair, takes FNextClient as its client and sets
// the count to 1; a second connection of that session only raises the count to 2 and gets the same
// client.
uint64_t TVXDriverServer::ClientOf(const std::pair<int, uint32_t>& session) {
  auto& [client, connections] = FClients[session];
  if (connections++ == 0) client = FNextClient++;
  return client;
}

void TVXDriverServer::ReleaseClient(const std::pair<int, uint32_t>& session) {
  const auto it = FClients.find(session);
  // When a session's last connection goes, its entry is erased, so a later connection of that
  // session gets a new client number.
  if (it != FClients.end() && --it->second.second == 0) FClients.erase(it);
}

// Asking for the current session changes nothing. Otherwise the connection leaves its old client
// first, lowering that client's count, and its core handle moves to the new session's client; the
// answer is always success.
int TVXDriverServer::JoinSession(TConnection& c, uint32_t session) {
  if (c.Session.second == session) return 0;
  ReleaseClient(c.Session);
  c.Session = {c.Pid, session};
  FCore.SetClient(c.Handle, ClientOf(c.Session));
  return 0;
}

bool TVXDriverServer::Serve(int fd, TConnection& c) {
  ssize_t n;
  do {
    n = ::recv(fd, FBuffer.data(), FBuffer.size(), MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  // EAGAIN after poll reported POLLIN keeps the connection; any other error closes it.
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
  if (n == 0) return false;  // the client went away
  // Set only when a frame arrived; MakeRoom picks its victims by this round number.
  c.LastUsed = FRound;

  std::string why;
  const std::optional<TVXWireRequest> request = DecodeRequest({FBuffer.data(), static_cast<std::size_t>(n)}, &why);
  TVXWireAnswer reply;
  if (!request) {
    Log("handle " + std::to_string(c.Handle) + ": damaged request: " + why);
    // An undecodable frame is answered with EPROTO, and the connection stays open.
    reply.Error = EPROTO;
  } else if (request->Kind == TVXWireKind::Session) {
    // Session requests change this server's FClients bookkeeping, so they are handled here rather
    // than passed to VXServeRequest.
    reply.Error = JoinSession(c, request->Argument);
  } else {
    reply = VXServeRequest(FCore, c.Handle, *request, OnControl);
  }
  const std::vector<uint8_t> answer = EncodeAnswer(reply);
  // The client waits for each answer before its next request, so there is room for it; a client
  // that does not read its answers is dropped rather than waited for.
  do {
    // MSG_NOSIGNAL makes a peer that has left give EPIPE instead of SIGPIPE; MSG_DONTWAIT makes a
    // full peer buffer give EAGAIN rather than block the round.
    n = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  // A partial send is logged as EMSGSIZE, and EPIPE or ECONNRESET, a client that left, is not
  // logged; each of these cases closes the connection.
  if (n != static_cast<ssize_t>(answer.size())) {
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      Log("handle " + std::to_string(c.Handle) + " (pid " + std::to_string(c.Pid) +
          ") does not read the answers to its requests");
    else if (n >= 0 || (errno != EPIPE && errno != ECONNRESET))
      Log("handle " + std::to_string(c.Handle) + ": answer not sent: " + std::strerror(n < 0 ? errno : EMSGSIZE));
    return false;
  }
  return true;
}

void TVXDriverServer::WatchQueues() {
  for (auto& [fd, c] : FConnections) {
    const std::size_t dropped = FCore.Dropped(c.Handle);
    if (dropped > c.DroppedSeen) {
      // Only the start of a dropping spell is logged; later growth just updates DroppedSeen.
      if (!c.Dropping) {
        c.Dropping = true;
        c.DroppedFrom = c.DroppedSeen;
        Log("handle " + std::to_string(c.Handle) + " (pid " + std::to_string(c.Pid) + "): its queue is full (" +
            std::to_string(FCore.QueuedBytes(c.Handle)) + " bytes in " + std::to_string(FCore.Queued(c.Handle)) +
            " messages): newer messages are dropped");
      }
      c.DroppedSeen = dropped;
    } else if (c.Dropping && FCore.QueuedBytes(c.Handle) <= FCore.Limits().MaxQueuedBytes / 2 &&
               FCore.Queued(c.Handle) <= FCore.Limits().MaxQueued / 2) {
      c.Dropping = false;
      Log("handle " + std::to_string(c.Handle) + " (pid " + std::to_string(c.Pid) + "): " +
          std::to_string(dropped - c.DroppedFrom) + " message(s) dropped while its queue was full");
    }
  }
}

void TVXDriverServer::Drop(int fd, const std::string& why) {
  const auto it = FConnections.find(fd);
  if (it == FConnections.end()) return;
  const TConnection& c = it->second;
  const std::size_t dropped = FCore.Dropped(c.Handle);
  // Reports drops not yet logged: since DroppedFrom while a spell is open, otherwise those since
  // WatchQueues last looked.
  if (c.Dropping || dropped > c.DroppedSeen)
    Log("handle " + std::to_string(c.Handle) + " (pid " + std::to_string(c.Pid) + "): " +
        std::to_string(dropped - (c.Dropping ? c.DroppedFrom : c.DroppedSeen)) +
        " message(s) dropped while its queue was full");
  // c refers into the map, so the entry is erased only after the handle, the client and the fd are
  // released.
  FCore.Close(c.Handle);
  Log("connection of handle " + std::to_string(c.Handle) + " closed" + (why.empty() ? "" : ": " + why));
  ReleaseClient(c.Session);
  ::close(fd);
  FConnections.erase(it);
}

}  // namespace elx::vxdrv
