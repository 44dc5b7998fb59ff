// The driver daemon's socket: a server serving a core in a background thread, clients in the
// test thread through socket device files.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/vxdrv/DriverCore.h"
#include "platform/vxdrv/DriverServer.h"
#include "platform/vxdrv/SocketDeviceFiles.h"
#include "platform/vxdrv/SocketPath.h"
#include "platform/vxdrv/Wire.h"
#include "tests/TestUtil.h"
#include "tests/platform/vxdrv/VXDrvTestUtil.h"

namespace elx::vxdrv {
namespace {

using test::Bytes;
using test::TClient;
using test::TFakeNetwork;

// With its escapes undone, this is \\.\VX_DRV, the path the socket device files accept.
constexpr const char* kDevicePath = "\\\\.\\VX_DRV";

// Waits (with a generous bound) until condition holds; true when it did.
template <class F>
bool WaitUntil(F condition) {
  // Polls every 5 ms for up to 20 seconds and checks once more after the deadline, so a success
  // that comes late still counts.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

int ModeOf(const std::string& path) {
  struct stat st {};
  // Permission bits together with the setuid, setgid and sticky bits, or -1 when stat fails; stat
  // follows a symbolic link.
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

bool IsSocket(const std::string& path) {
  struct stat st {};
  // lstat, so a symbolic link at path is not taken for the socket it points to.
  return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// A socket file bound at path (listening or not), closed with the object.
class TRawSocket {
 public:
  TRawSocket(const std::string& path, bool listen) {
    // A sequenced-packet Unix socket, the type the server and clients use. Each send is one frame.
    Fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // Copying at most size-1 bytes leaves the zeroed last byte as terminator; a longer path is
    // cut.
    std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
    EXPECT_EQ(::bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0) << std::strerror(errno);
    if (listen) {
      // With a backlog of 4, connects succeed into the backlog even though nobody ever accepts.
      EXPECT_EQ(::listen(Fd, 4), 0);
    }
  }
  // Closes the descriptor but leaves the socket file on disk, which is how the tests below get a
  // stale socket.
  ~TRawSocket() { ::close(Fd); }
  int Fd = -1;
};

class SocketTest : public ::testing::Test {
 protected:
  SocketTest() : Core(&Net) {
    // Every query is answered at once by its device with "re:" and the request's data.
    Net.OnTransmit = [this](const TVXNetMessage& m, bool query) {
      if (!query) return;
      auto reply = Bytes("re:");
      reply.insert(reply.end(), m.Data.begin(), m.Data.end());
      Net.Sink->Reply(m.Info.Stamp, m.Info.DestAddr, reply);
    };
  }
  ~SocketTest() override { Stop(); }

  // The server listens before the thread starts, so clients can connect at once. The thread then
  // runs RunOnce(20) in rounds until Running is cleared between them.
  void Start(bool withControl = true) {
    Server.emplace(Core, Path);
    if (withControl)
      Server->OnControl = [this](std::string_view text) -> std::string {
        // The control handler answers "handles" with the core's open handle count and any other
        // text with "?".
        if (text == "handles") return std::to_string(Core.OpenHandles());
        return "?";
      };
    Server->Listen();
    Running = true;
    Thread = std::thread([this] {
      while (Running) Server->RunOnce(20);
    });
  }
  // The destructor calls Stop, so the server thread ends before the fixture's members it uses are
  // destroyed.
  void Stop() {
    Running = false;
    if (Thread.joinable()) Thread.join();
  }
  TClient Client() {
    int err = 0;
    auto file = Files.Open(kDevicePath, err);
    EXPECT_NE(file, nullptr) << std::strerror(err);
    return TClient(std::move(file));
  }
  // The number of open handles of the core, asked through a control connection of its own.
  int Handles() {
    // Returns -1 if the control connection or the request fails. atoi reads "?" as 0, so without
    // the control handler the result is -1 as well.
    int err = 0;
    auto control = Files.Connect(err);
    if (!control) return -1;
    std::string answer;
    if (!control->Control("handles", answer, err)) return -1;
    return std::atoi(answer.c_str()) - 1;  // without the asking connection
  }

  // Folder and Path are built from Dir, so Dir is declared before them. Server is optional so that
  // each test can build it with its own limits or log; Files only needs the path.
  elx::test::TTempDir Dir;
  std::string Folder = Dir / "run";
  std::string Path = Folder + "/VX_DRV.sock";
  TFakeNetwork Net;
  TVXDriverCore Core;
  std::optional<TVXDriverServer> Server;
  std::atomic<bool> Running{false};
  std::thread Thread;
  TSocketDeviceFiles Files{Path};
};

TEST_F(SocketTest, QueryAndDataTravelThroughTheSocket) {
  Start();
  TClient c = Client();
  EXPECT_GT(c.File().Handle(), 0);
  const int32_t stamp = c.Query(5, 0x41, kVXFlagAckRequested, Bytes("ping"));
  ASSERT_GT(stamp, 0);
  EXPECT_EQ(c.Available(), 1u);
  TVXMsgInfo h, tail;
  ASSERT_EQ(c.Open(h), 0);
  // The query's header comes back with the tail flag and "ping"'s length of 4; its tail is the
  // reply OnTransmit built.
  EXPECT_EQ(h, (TVXMsgInfo{5, 2, 0x41, kVXFlagAckRequested | kVXFlagCreated | kVXFlagTail, 4, stamp}));
  EXPECT_EQ(c.ReadAll(100), Bytes("ping"));
  ASSERT_EQ(c.TailOpen(tail), 0);
  // Length 7 is "re:" plus "ping".
  EXPECT_EQ(tail, (TVXMsgInfo{2, 5, 0x41, 0, 7, stamp}));
  EXPECT_EQ(c.ReadAll(3), Bytes("re:"));
  EXPECT_EQ(c.ReadAll(100), Bytes("ping"));
  EXPECT_EQ(c.ReadAll(100), Bytes(""));
  EXPECT_EQ(c.Close(), 0);

  // Errors of the driver come back as they are; the connection stays usable.
  TVXMsgInfo none;
  EXPECT_EQ(c.Open(none), EAGAIN);
  EXPECT_EQ(c.Write(Bytes("x")), EINVAL);
  std::vector<uint8_t> out;
  // A 23-byte output buffer for MessageOpen fails in the core, and the error crosses the socket
  // unchanged.
  EXPECT_EQ(c.Control(VXControlCode(TVXDrvOp::MessageOpen), {}, out, 23), EINVAL);
  ASSERT_EQ(c.Create(5, 2, 1, 0), 0);
  // One byte over kVXMaxMessageData, and one over kVXWireMaxPayload, both give EMSGSIZE while the
  // connection keeps working; exactly kVXMaxMessageData is written in full.
  EXPECT_EQ(c.Write(std::vector<uint8_t>(kVXMaxMessageData + 1)), EMSGSIZE);
  EXPECT_EQ(c.Write(std::vector<uint8_t>(kVXWireMaxPayload + 1)), EMSGSIZE);
  std::size_t written = 0;
  EXPECT_EQ(c.Write(std::vector<uint8_t>(kVXMaxMessageData, 9), &written), 0);
  EXPECT_EQ(written, kVXMaxMessageData);
  // The built message takes a stamp after the query's.
  EXPECT_GT(c.Close(), stamp);

  // Only the driver's device path opens.
  int err = 0;
  EXPECT_EQ(Files.Open("\\\\.\\VX_DRX", err), nullptr);
  EXPECT_EQ(err, ENOENT);
}

// Each connection has its own core handle. Only a builds a message, and because it asked for a
// tail, the reply OnTransmit makes comes back to a alone.
TEST_F(SocketTest, EveryConnectionHasItsOwnHandle) {
  Start();
  TClient a = Client();
  TClient b = Client();
  ASSERT_EQ(b.FilterAdd(0, 0x41), 0);
  ASSERT_EQ(a.Create(5, 2, 0x41, 0), 0);
  EXPECT_EQ(b.Write(Bytes("x")), EINVAL);  // b builds no message
  EXPECT_EQ(a.Write(Bytes("x")), 0);
  ASSERT_EQ(a.TailCreate(), 0);
  ASSERT_GT(a.Close(), 0);
  EXPECT_EQ(a.Available(), 1u);
  EXPECT_EQ(b.Available(), 0u);
  // The two clients; Handles leaves out its own control connection.
  EXPECT_EQ(Handles(), 2);
}

// Closing a client's socket makes the server close its core handle. The server notices on its own
// thread, so each count is awaited.
TEST_F(SocketTest, AClientGoingAwayClosesItsHandle) {
  Start();
  TClient a = Client();
  TClient b = Client();
  EXPECT_EQ(a.FilterAdd(1, 1), 0);
  EXPECT_EQ(b.FilterAdd(1, 1), 0);
  EXPECT_TRUE(WaitUntil([&] { return Handles() == 2; }));
  a.Reset();
  EXPECT_TRUE(WaitUntil([&] { return Handles() == 1; }));
  EXPECT_EQ(b.Available(), 0u);
  b.Reset();
  EXPECT_TRUE(WaitUntil([&] { return Handles() == 0; }));
}

// Garbage and oversized frames each get an EPROTO answer and a log line. The same connection then
// gets a normal answer to a valid call and ENOTSUP to a control request, since no OnControl is
// set.
TEST_F(SocketTest, DamagedFramesAreAnsweredAndTheConnectionGoesOn) {
  std::vector<std::string> log;
  Server.emplace(Core, Path);
  Server->OnLog = [&](std::string_view line) { log.emplace_back(line); };
  Server->Listen();
  Running = true;
  Thread = std::thread([this] {
    while (Running) Server->RunOnce(20);
  });
  // The raw client binds its own socket file in Dir before it connects.
  TRawSocket raw(Dir / "client.sock", false);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, Path.c_str(), sizeof(a.sun_path) - 1);
  ASSERT_EQ(::connect(raw.Fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  // Sends one frame and waits up to 20 seconds for one answer frame. Any failure gives nullopt;
  // otherwise the answer is decoded.
  auto call = [&](const std::vector<uint8_t>& frame) -> std::optional<TVXWireAnswer> {
    if (::send(raw.Fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) return {};
    pollfd p{raw.Fd, POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1) return {};
    std::vector<uint8_t> buffer(kVXWireMaxFrame + 1);
    const ssize_t n = ::recv(raw.Fd, buffer.data(), buffer.size(), 0);
    if (n < 0) return {};
    buffer.resize(static_cast<std::size_t>(n));
    return DecodeAnswer(buffer);
  };
  const auto damaged = call({1, 2, 3});
  ASSERT_TRUE(damaged);
  EXPECT_EQ(damaged->Error, EPROTO);
  const auto tooLong = call(std::vector<uint8_t>(kVXWireMaxFrame + 1, 1));
  ASSERT_TRUE(tooLong);
  EXPECT_EQ(tooLong->Error, EPROTO);
  const auto available = call(EncodeRequest({TVXWireKind::IoControl, VXControlCode(TVXDrvOp::MessageAvailable), {}}));
  ASSERT_TRUE(available);
  // Error 0 with four zero bytes: nothing is queued on the new connection's handle.
  EXPECT_EQ(*available, (TVXWireAnswer{0, {0, 0, 0, 0}}));
  const auto control = call(EncodeRequest({TVXWireKind::Control, 0, Bytes("stats")}));
  ASSERT_TRUE(control);
  EXPECT_EQ(control->Error, ENOTSUP);  // this server answers no control requests
  // The server thread is joined before the log is read, because OnLog appends to it from that
  // thread without a lock.
  Stop();
  bool logged = false;
  for (const auto& line : log) logged = logged || line.find("damaged request") != std::string::npos;
  EXPECT_TRUE(logged);
}

// A process that opens n connections to path and holds them until it is killed; it writes one
// byte to ready when it has connected. Only calls that are safe after a fork of a process with
// threads.
pid_t HoldConnections(const std::string& path, int n, int ready) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // No descriptor is closed, so every connection the server kept lasts as long as the child.
  for (int i = 0; i < n; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) _exit(3);
  }
  const char done = 1;
  if (::write(ready, &done, 1) != 1) _exit(4);
  for (;;) ::pause();
}

// With room for 6 connections and 4 per process, the log lines checked show that a process with 10
// keeps 4. A second process takes room from the first while the first holds more, and the test's
// own process still gets room.
TEST_F(SocketTest, ProcessesThatHoldManyConnectionsCrowdNoOtherOut) {
  std::mutex lock;
  std::vector<std::string> log;
  const auto logged = [&](const std::string& text) {
    std::lock_guard<std::mutex> hold(lock);
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  Server.emplace(Core, Path, TVXServerLimits{.MaxConnections = 6, .MaxPerProcess = 4, .MaxAcceptsPerRound = 32});
  Server->OnLog = [&](std::string_view line) {
    std::lock_guard<std::mutex> hold(lock);
    log.emplace_back(line);
  };
  Server->Listen();
  Running = true;
  Thread = std::thread([this] {
    while (Running) Server->RunOnce(20);
  });

  // The children write their ready byte here, but it is never read; progress is judged from the
  // server's log.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t first = HoldConnections(Path, 10, ready[1]);
  const std::string firstPid = std::to_string(first);
  // One process holds at most 4: the others of its 10 are refused.
  EXPECT_TRUE(WaitUntil([&] { return logged("refused a connection of pid " + firstPid + ": it holds 4 connections already"); }));
  const pid_t second = HoldConnections(Path, 10, ready[1]);
  const std::string secondPid = std::to_string(second);
  // Full at 6: the second takes room from the first as long as the first holds more.
  EXPECT_TRUE(WaitUntil([&] { return logged("made room for pid " + secondPid + " (pid " + firstPid + " holds 4"); }));
  EXPECT_TRUE(WaitUntil([&] { return logged("refused a connection of pid " + secondPid + ": too many connections"); }));

  // A newcomer still gets its connections and its answers.
  for (int round = 0; round < 3; ++round) {
    // Each round opens a fresh connection whose query must be answered, though both children keep
    // their connections open.
    TClient c = Client();
    const int32_t stamp = c.Query(5, 0x41, 0, Bytes("ping"));
    EXPECT_GT(stamp, 0);
    EXPECT_TRUE(WaitUntil([&] { return c.Available() == 1; }));
  }
  EXPECT_TRUE(logged("made room for pid " + std::to_string(::getpid())));

  // The children are killed and reaped before the server stops, so none is left running.
  for (pid_t pid : {first, second}) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  ::close(ready[0]);
  ::close(ready[1]);
  Stop();
}

// The client sends requests and never receives their answers. The server gives the connection up,
// logs why and closes its core handle, after which send fails with an error other than EAGAIN.
TEST_F(SocketTest, AClientThatDoesNotReadItsAnswersIsClosed) {
  std::mutex lock;
  std::vector<std::string> log;
  Server.emplace(Core, Path);
  // Any control text is answered with the handle count, so Handles works here too.
  Server->OnControl = [this](std::string_view) { return std::to_string(Core.OpenHandles()); };
  Server->OnLog = [&](std::string_view line) {
    std::lock_guard<std::mutex> hold(lock);
    log.emplace_back(line);
  };
  Server->Listen();
  Running = true;
  Thread = std::thread([this] {
    while (Running) Server->RunOnce(20);
  });
  TRawSocket raw(Dir / "client.sock", false);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, Path.c_str(), sizeof(a.sun_path) - 1);
  ASSERT_EQ(::connect(raw.Fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  const auto frame = EncodeRequest({TVXWireKind::IoControl, VXControlCode(TVXDrvOp::MessageAvailable), {}});
  // Requests without ever reading an answer, until the server gives the connection up.
  bool closed = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!closed && std::chrono::steady_clock::now() < end) {
    // With MSG_DONTWAIT, a full socket buffer gives EAGAIN and a short sleep instead of a blocked
    // test; any other error, such as EPIPE from a closed peer, ends the loop.
    const ssize_t n = ::send(raw.Fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    closed = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
  }
  EXPECT_TRUE(closed);
  EXPECT_TRUE(WaitUntil([&] { return Handles() == 0; }));
  Stop();
  std::lock_guard<std::mutex> hold(lock);
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.find("does not read the answers to its requests") != std::string::npos;
  }));
}

// Six floods of 500 messages of 1000 bytes reach two handles. The reader drains after each flood
// and misses nothing, while the sleeper's queue stays within MaxQueuedBytes.
TEST_F(SocketTest, AQueueNobodyReadsIsBoundedAndItsDropsAreLogged) {
  std::mutex lock;
  std::vector<std::string> log;
  const auto logged = [&](const std::string& text) {
    std::lock_guard<std::mutex> hold(lock);
    return std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  Server.emplace(Core, Path);
  Server->OnLog = [&](std::string_view line) {
    std::lock_guard<std::mutex> hold(lock);
    log.emplace_back(line);
  };
  // "flood": 500 data messages of 1000 bytes from the detector at 5, on the server's thread.
  Server->OnControl = [this](std::string_view text) -> std::string {
    if (text == "flood") {
      for (int i = 0; i < 500; ++i) {
        TVXNetMessage m;
        m.Info = {2, 5, 79, 0, 0, 0};
        m.Data.assign(1000, 1);
        Net.Sink->Receive(m);
      }
      return "OK";
    }
    // rfind at position 0 tests whether the text starts with "bytes "; the rest is the handle
    // number whose queued bytes are returned.
    if (text.rfind("bytes ", 0) == 0) return std::to_string(Core.QueuedBytes(std::atoi(std::string(text.substr(6)).c_str())));
    return "?";
  };
  Server->Listen();
  Running = true;
  Thread = std::thread([this] {
    while (Running) Server->RunOnce(20);
  });
  TClient sleeper = Client();  // handle 1
  TClient reader = Client();   // handle 2
  ASSERT_EQ(sleeper.FilterAdd(5, 79), 0);
  ASSERT_EQ(reader.FilterAdd(5, 79), 0);
  int err = 0;
  auto control = Files.Connect(err);
  ASSERT_TRUE(control);
  std::string answer;
  std::size_t read = 0;
  // Each chunk floods first and then reads, so the reader's queue holds at most one flood at a
  // time.
  for (int chunk = 0; chunk < 6; ++chunk) {
    ASSERT_TRUE(control->Control("flood", answer, err));
    TVXMsgInfo h;
    while (reader.Available() > 0 && reader.Open(h) == 0) {
      read += reader.ReadAll(1000).size();
      reader.Close();
    }
  }
  // 6 floods of 500 messages give 3000 messages of 1000 bytes.
  EXPECT_EQ(read, 3000u * 1000u);  // the reader misses nothing
  ASSERT_TRUE(control->Control("bytes 1", answer, err));
  EXPECT_LE(std::stoul(answer), Core.Limits().MaxQueuedBytes);
  // The start of dropping is logged exactly once for the sleeper, however many messages were
  // dropped.
  EXPECT_TRUE(WaitUntil([&] { return logged("handle 1 (pid") == 1 && logged("newer messages are dropped") == 1; }));
  // The sleeper wakes up and reads: the end of the dropping is logged with its count.
  TVXMsgInfo h;
  std::size_t kept = 0;
  while (sleeper.Available() > 0 && sleeper.Open(h) == 0) {
    ++kept;
    sleeper.Close();
  }
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, 3000u);
  // Of the 3000 messages, the sleeper read kept, so 3000 - kept were dropped, and the end of
  // dropping reports that count exactly once.
  EXPECT_TRUE(WaitUntil([&] { return logged(std::to_string(3000 - kept) + " message(s) dropped while its queue was full") == 1; }));
  Stop();
}

// Listen creates the folder with mode 0700 and the socket with 0600. Destroying the server removes
// the socket but keeps the folder.
TEST_F(SocketTest, SocketAndFolderAreForTheOwnerOnlyAndGoAwayWithTheServer) {
  Start();
  EXPECT_EQ(ModeOf(Folder), 0700);
  EXPECT_TRUE(IsSocket(Path));
  EXPECT_EQ(ModeOf(Path), 0600);
  Stop();
  Server.reset();
  EXPECT_FALSE(IsSocket(Path));
  EXPECT_EQ(ModeOf(Folder), 0700);  // the folder stays
}

// Listen replaces a socket file nobody listens on. It throws EADDRINUSE, naming the path, when a
// server listens there, and it throws without touching a regular file at the path or a path too
// long for a Unix socket address.
TEST_F(SocketTest, ListenReplacesAStaleSocketButNoLiveOneAndNoOtherFile) {
  std::filesystem::create_directories(Folder);
  { TRawSocket stale(Path, false); }  // bound, closed: nobody listens
  ASSERT_TRUE(IsSocket(Path));
  {
    TVXDriverServer server(Core, Path);
    std::vector<std::string> log;
    server.OnLog = [&](std::string_view line) { log.emplace_back(line); };
    EXPECT_NO_THROW(server.Listen());
    EXPECT_TRUE(server.Listening());
    EXPECT_EQ(ModeOf(Path), 0600);

    TVXDriverServer second(Core, Path);
    try {
      second.Listen();
      ADD_FAILURE() << "a second server took over a live socket";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), EADDRINUSE);
      EXPECT_NE(std::string(e.what()).find(Path), std::string::npos) << e.what();
    }
  }
  // Leaving the scope destroys both servers; the socket of the one that listened is removed with
  // it.
  EXPECT_FALSE(IsSocket(Path));

  elx::test::WriteBytes(Path, "not a socket");
  TVXDriverServer server(Core, Path);
  EXPECT_THROW(server.Listen(), std::system_error);
  EXPECT_EQ(elx::test::ReadBytes(Path), Bytes("not a socket"));

  // 200 characters in one component are far more than sun_path holds.
  TVXDriverServer tooLong(Core, "/tmp/" + std::string(200, 'x') + "/s.sock");
  EXPECT_THROW(tooLong.Listen(), std::system_error);
}

// Without a server, Open reports the errno of its failed connect: ENOENT with no socket file,
// ECONNREFUSED with a socket file that nobody listens on.
TEST_F(SocketTest, WithoutDaemonOpenFailsWithTheSocketError) {
  int err = 0;
  EXPECT_EQ(Files.Open(kDevicePath, err), nullptr);
  EXPECT_EQ(err, ENOENT);
  std::filesystem::create_directories(Folder);
  TRawSocket stale(Path, false);
  EXPECT_EQ(Files.Open(kDevicePath, err), nullptr);
  EXPECT_EQ(err, ECONNREFUSED);
}

TEST_F(SocketTest, AnUnansweredCallTimesOutAndTheConnectionIsGivenUp) {
  std::filesystem::create_directories(Folder);
  TRawSocket mute(Path, true);  // accepts into its backlog, never answers
  // With a 100 ms timeout, the first call on a connection to a socket that never accepts fails
  // with ETIMEDOUT and gives the connection up. Every later call then fails with EPIPE.
  Files.SetTimeoutMs(100);
  TClient c = Client();
  // Having no answer, Available returns 0xFFFFFFFF instead of a count.
  EXPECT_EQ(c.Available(), 0xFFFFFFFFu);
  EXPECT_EQ(c.Create(5, 2, 1, 0), EPIPE);
  EXPECT_TRUE(dynamic_cast<TSocketDeviceFile&>(c.File()).Lost());
  // The first call said why.
  TClient d = Client();
  std::vector<uint8_t> out;
  EXPECT_EQ(d.Control(VXControlCode(TVXDrvOp::MessageAbort), {}, out, 0), ETIMEDOUT);
}

// Once the server is gone, every later call on the old connection fails with EPIPE, whatever the
// operation.
TEST_F(SocketTest, ALostConnectionFailsEveryLaterCallWithEpipe) {
  Start();
  TClient c = Client();
  ASSERT_EQ(c.FilterAdd(1, 1), 0);
  Stop();
  Server.reset();
  EXPECT_EQ(c.FilterAdd(1, 2), EPIPE);
  EXPECT_EQ(c.Write(Bytes("x")), EPIPE);
  std::vector<uint8_t> out;
  EXPECT_EQ(c.Read(1, out), EPIPE);
}

// The server is driven from the test thread by runChild's RunOnce calls; no background thread runs
// here.
TEST_F(SocketTest, APeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  std::vector<std::string> log;
  TVXDriverServer server(Core, Path);
  server.OnLog = [&](std::string_view line) { log.emplace_back(line); };
  server.Listen();

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, Path.c_str(), sizeof(address.sun_path) - 1);
  const std::vector<uint8_t> request =
      EncodeRequest({TVXWireKind::IoControl, VXControlCode(TVXDrvOp::MessageAvailable), {}});

  // The child reports: 0 refused (no answer), 1 answered, 2 cannot connect (no access), 3 other.
  auto runChild = [&] {
    const pid_t pid = ::fork();
    if (pid == 0) {
      // No allocation here: only system calls.
      if (::setuid(65534) != 0) ::_exit(3);
      const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        ::_exit(errno == EACCES ? 2 : 3);
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20000) != 1) ::_exit(3);
      uint8_t buffer[64];
      const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
      ::_exit(n > 0 ? 1 : 0);
    }
    int status = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      server.RunOnce(20);
      if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  };

  // As laid out, the folder keeps others away from the socket.
  EXPECT_EQ(runChild(), 2);
  // With the folder and the socket opened up, the server itself refuses the peer.
  ASSERT_EQ(::chmod(Folder.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(Path.c_str(), 0666), 0);
  EXPECT_EQ(runChild(), 0);
  EXPECT_EQ(server.Connections(), 0u);
  EXPECT_EQ(Core.OpenHandles(), 0u);
  bool logged = false;
  for (const auto& line : log) logged = logged || line.find("refused a connection of uid 65534") != std::string::npos;
  EXPECT_TRUE(logged);
}

// The folder belongs to uid 65534, and a child of that uid listens on the path. Open refuses this
// daemon with EACCES.
TEST_F(SocketTest, ADaemonOfAnotherUserIsNotTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a daemon as another user";
  std::filesystem::create_directories(Folder);
  ASSERT_EQ(::chown(Folder.c_str(), 65534, 65534), 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, Path.c_str(), sizeof(address.sun_path) - 1);
  // ready tells the parent the child listens. done holds the child in read until the parent closes
  // its write end, which makes that read return 0.
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A listener of another user; only system calls here.
    char c = 0;
    ::close(done[1]);
    ::close(ready[0]);
    if (::setuid(65534) != 0) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 4) != 0)
      ::_exit(3);
    if (::write(ready[1], &c, 1) != 1) ::_exit(3);
    [[maybe_unused]] const ssize_t r = ::read(done[0], &c, 1);  // until the parent closes its end
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(done[0]);
  char c = 0;
  const bool listening = ::read(ready[0], &c, 1) == 1;  // 0: the child ended early
  EXPECT_TRUE(listening);
  int err = 0;
  EXPECT_EQ(Files.Open(kDevicePath, err), nullptr);
  EXPECT_EQ(err, EACCES);
  ::close(done[1]);  // lets the child end
  int status = -1;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(ready[0]);
}

// Sets or clears environment variables for the lifetime of the object.
class TScopedEnv {
 public:
  // Records the old value, or its absence, before changing the variable; a null value unsets it.
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    FSaved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // Restores in reverse order, so a variable set twice ends with the value it had before the first
  // Set.
  ~TScopedEnv() {
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

// VXNetSocketPath takes VXNET_SOCKET if non-empty, then the configured path if non-empty, then a
// file under XDG_RUNTIME_DIR if non-empty, and otherwise a path under /tmp named with the uid.
TEST(SocketPathTest, EnvironmentThenConfigurationThenRuntimeFolderThenTmp) {
  struct TRow {
    const char* name;
    const char* env;
    const char* runtime;
    const char* configured;
    std::string expected;
  };
  const std::string tmp = "/tmp/elutrix-" + std::to_string(::getuid()) + "/VX_DRV.sock";
  const std::vector<TRow> rows = {
      {"environment wins", "/e/x.sock", "/run/user/7", "/c/y.sock", "/e/x.sock"},
      {"empty environment is no setting", "", "/run/user/7", "/c/y.sock", "/c/y.sock"},
      {"configured", nullptr, "/run/user/7", "/c/y.sock", "/c/y.sock"},
      {"runtime folder", nullptr, "/run/user/7", "", "/run/user/7/elutrix/VX_DRV.sock"},
      {"empty runtime folder is none", nullptr, "", "", tmp},
      {"tmp", nullptr, nullptr, "", tmp},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TScopedEnv env;
    env.Set("VXNET_SOCKET", row.env);
    env.Set("XDG_RUNTIME_DIR", row.runtime);
    EXPECT_EQ(VXNetSocketPath(row.configured), row.expected);
  }
}

// The daemon's socket folder must be the user's own: made 0700 when missing, else refused with a
// message that names it.
TEST(SocketPathTest, TheSocketFolderIsTheUsersOwnOrRefused) {
  namespace fs = std::filesystem;
  // Makes a layout that creates the folder with its parents and then sets the given mode with
  // chmod.
  auto folderOfMode = [](mode_t mode) {
    return [mode](const fs::path& f) {
      fs::create_directories(f);
      ::chmod(f.c_str(), mode);
    };
  };
  struct TRow {
    const char* name;
    std::function<void(const fs::path&)> lay;
    TSocketFolderError expected;
    std::string says;
  };
  // A missing folder is created, and a folder that is the user's own is kept; both end at 0700.
  // The other layouts fail with a typed error and a message that names the folder and the reason.
  const std::vector<TRow> rows = {
      {"missing with its parent", [](const fs::path&) {}, TSocketFolderError::None, ""},
      {"the user's own", folderOfMode(0700), TSocketFolderError::None, ""},
      {"open to others", folderOfMode(0755), TSocketFolderError::OpenToOthers, "is open to other users (mode 0755)"},
      {"writable by everyone, sticky", folderOfMode(01777), TSocketFolderError::OpenToOthers, "(mode 1777)"},
      {"a link to a folder of the user's own",
       [](const fs::path& f) {
         fs::create_directories(f.parent_path() / "real");
         ::chmod((f.parent_path() / "real").c_str(), 0700);
         fs::create_directory_symlink(f.parent_path() / "real", f);
       },
       TSocketFolderError::SymbolicLink, "is a symbolic link"},
      {"a file",
       [](const fs::path& f) {
         fs::create_directories(f.parent_path());
         elx::test::WriteBytes(f.string(), "x");
       },
       TSocketFolderError::NotAFolder, "is not a folder"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    elx::test::TTempDir dir;
    const fs::path folder = dir.Path() / "parent" / "run";
    row.lay(folder);
    // The check is on the folder of the socket path, not on the socket file.
    const TSocketFolderCheck check = PrepareSocketFolder((folder / "VX_DRV.sock").string());
    EXPECT_EQ(check.Error, row.expected) << check.Message;
    if (row.expected == TSocketFolderError::None) {
      EXPECT_EQ(ModeOf(folder.string()), 0700);
    } else {
      // The message names the folder after "driver socket folder " and ends that part with a
      // space.
      EXPECT_NE(check.Message.find("driver socket folder " + folder.string() + " "), std::string::npos)
          << check.Message;
      EXPECT_NE(check.Message.find(row.says), std::string::npos) << check.Message;
    }
  }
}

// A folder at mode 0700 owned by uid 65534 fails with OtherOwner, and the message names the
// owner's uid.
TEST(SocketPathTest, ASocketFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  elx::test::TTempDir dir;
  const std::string folder = dir / "run";
  std::filesystem::create_directories(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  const TSocketFolderCheck check = PrepareSocketFolder(folder + "/VX_DRV.sock");
  EXPECT_EQ(check.Error, TSocketFolderError::OtherOwner);
  EXPECT_EQ(check.Message, "driver socket folder " + folder + " belongs to another user (uid 65534)");
}

}  // namespace
}  // namespace elx::vxdrv
