// A later start of the program handing its request to the running one over the local socket.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "app/ui/SingleInstance.h"
#include "tests/TestUtil.h"

namespace elx {
namespace {

using THandOver = TSingleInstance::THandOver;

QString UniqueName() {
  std::random_device rd;
  return QString("elx-test-%1-%2").arg(rd()).arg(rd());
}

// Serves events until condition holds (bounded); true when it did.
template <class F>
bool ServeUntil(F condition, int boundMs = 20000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition() && clock.elapsed() < boundMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return condition();
}

// Runs `later` on its own thread (a second program) while this thread serves events.
template <class F>
void WhileServing(F later) {
  std::atomic<bool> done = false;
  std::thread t([&] {
    later();
    done = true;
  });
  ServeUntil([&] { return done.load(); });
  t.join();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();  // requests handled after the answer
}

// A raw client of the socket at path; -1 when it cannot connect. Its sends give up after 20 s.
int Connect(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const timeval bound{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when the other end has closed the connection (without blocking).
bool Closed(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 0) != 1) return false;
  char c;
  return ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

// The instance socket in a folder of a test directory (which the instance makes 0700).
struct TInstancePlace {
  test::TTempDir Dir;
  std::filesystem::path Folder = Dir.Path() / "inst";
  QString Name = QString::fromStdString((Folder / "Elutrix").string());
};

TEST(SingleInstance, ALaterStartHandsItsFilesToTheRunningOne) {
  const QString name = UniqueName();  // in the user's runtime folder
  TSingleInstance first(name);
  ASSERT_TRUE(first.Listen()) << first.Why();
  std::vector<TInstanceRequest> received;
  std::vector<std::string> opened;
  first.OnRequest = [&](const TInstanceRequest& r) {
    received.push_back(r);
    return std::string("OK ") + r.Texts.at(0);
  };
  first.SetOpener([&](const std::string& f) { opened.push_back(f); });
  THandOver handed = THandOver::Refused, asked = THandOver::Refused;
  std::string answer;
  WhileServing([&] {
    TSingleInstance later(name);
    handed = later.HandOver({TInstanceRequestCode::OpenFiles, {"/data/a.VXF", "/data/R&D.VXS"}});
    asked = later.HandOver({TInstanceRequestCode::PipeCommand, {"channelupdate"}}, &answer);
  });
  EXPECT_EQ(handed, THandOver::Handed);
  EXPECT_EQ(asked, THandOver::Handed);
  EXPECT_EQ(answer, "OK channelupdate");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].Code, TInstanceRequestCode::PipeCommand);
  EXPECT_TRUE(ServeUntil([&] { return opened.size() == 2; }));
  EXPECT_EQ(opened, (std::vector<std::string>{"/data/a.VXF", "/data/R&D.VXS"}));
}

TEST(SingleInstance, WithNobodyRunningTheStartIsTheFirst) {
  TInstancePlace place;
  TSingleInstance alone(place.Name);
  EXPECT_EQ(alone.HandOver({TInstanceRequestCode::OpenFiles, {"a"}}, nullptr, 500), THandOver::NobodyRunning);
  EXPECT_TRUE(alone.Why().empty());
  EXPECT_TRUE(alone.Listen()) << alone.Why();
  struct stat st {};
  ASSERT_EQ(::lstat(place.Folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);  // the folder was made for the user alone
}

TEST(SingleInstance, ASocketLeftBehindIsReplaced) {
  TInstancePlace place;
  TSingleInstance first(place.Name);
  // The socket file of a program that died: bound, never listened on, never removed.
  ASSERT_TRUE(PrepareInstanceFolder(first.SocketPath()).Ok());
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(first.SocketPath().size(), sizeof addr.sun_path);
  std::strncpy(addr.sun_path, first.SocketPath().c_str(), sizeof addr.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
  EXPECT_TRUE(first.Listen()) << first.Why();
  TSingleInstance later(place.Name);
  EXPECT_FALSE(later.Listen());  // now somebody runs
  EXPECT_EQ(later.Why(), "another program listens on the instance socket " + first.SocketPath());
}

// A later start talks only through a socket in a folder of its user's own; the first start
// listens only there. Either way the start goes on as a program of its own, saying why.
TEST(SingleInstance, AFolderNotTheUsersOwnIsRefusedOnBothSides) {
  struct TRow {
    const char* Name;
    mode_t Mode;
    uid_t Owner;  // -1: the user's own
    std::string Says;
  };
  const TRow rows[] = {
      {"open to others", 0755, uid_t(-1), "is open to other users (mode 0755)"},
      {"of another user", 0700, 65534, "belongs to another user (uid 65534)"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    if (row.Owner != uid_t(-1) && ::geteuid() != 0) continue;  // needs root to give a folder away
    TInstancePlace place;
    std::filesystem::create_directories(place.Folder);
    EXPECT_EQ(::chmod(place.Folder.c_str(), row.Mode), 0);
    if (row.Owner != uid_t(-1)) {
      EXPECT_EQ(::chown(place.Folder.c_str(), row.Owner, row.Owner), 0);
    }
    const std::string says = "instance socket folder " + place.Folder.string() + " " + row.Says;
    TSingleInstance later(place.Name);
    EXPECT_EQ(later.HandOver({TInstanceRequestCode::OpenFiles, {"a.VXF"}}, nullptr, 500), THandOver::Refused);
    EXPECT_EQ(later.Why(), says);
    EXPECT_FALSE(later.Listen());
    EXPECT_EQ(later.Why(), says);
    EXPECT_FALSE(std::filesystem::exists(later.SocketPath()));
  }
}

// A program of another user listening on the socket (here: bound in the user's folder by root,
// then listening as "nobody") gets no file: the later start sees its credentials and starts on its
// own.
TEST(SingleInstance, AProgramOfAnotherUserGetsNoFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a listener as another user";
  TInstancePlace place;
  TSingleInstance later(place.Name);
  ASSERT_TRUE(PrepareInstanceFolder(later.SocketPath()).Ok());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, later.SocketPath().c_str(), sizeof address.sun_path - 1);
  int ready[2], report[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(report), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only system calls here. Reports 'n' when the connection brought no byte, 'y' when it did;
    // listens on until the parent closes its end of `done`.
    ::close(done[1]);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
    if (::setuid(65534) != 0 || ::listen(fd, 4) != 0) ::_exit(3);
    char c = 'r';
    if (::write(ready[1], &c, 1) != 1) ::_exit(3);
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1) ::_exit(3);
    const int client = ::accept(fd, nullptr, nullptr);
    pollfd q{client, POLLIN, 0};
    c = ::poll(&q, 1, 20000) == 1 && ::read(client, &c, 1) > 0 ? 'y' : 'n';
    [[maybe_unused]] const ssize_t w = ::write(report[1], &c, 1);
    [[maybe_unused]] const ssize_t r = ::read(done[0], &c, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(report[1]);
  ::close(done[0]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the listener did not start";
  EXPECT_EQ(later.HandOver({TInstanceRequestCode::OpenFiles, {"/data/secret.VXF"}}, nullptr, 2000),
            THandOver::Refused);
  EXPECT_EQ(later.Why(),
            "the program on the instance socket " + later.SocketPath() + " runs as another user (uid 65534)");
  // Nor is its socket taken over: this start runs without one.
  EXPECT_FALSE(later.Listen());
  EXPECT_EQ(::read(report[0], &c, 1), 1);
  EXPECT_EQ(c, 'n') << "the stranger got bytes of the request";
  ::close(done[1]);  // lets the listener end
  int status = -1;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(ready[0]);
  ::close(report[0]);
}

TEST(SingleInstance, ADamagedRequestIsRefused) {
  TInstancePlace place;
  TSingleInstance first(place.Name);
  ASSERT_TRUE(first.Listen()) << first.Why();
  std::vector<std::string> refused;
  int requests = 0;
  first.OnRefused = [&](const std::string& why) { refused.push_back(why); };
  first.OnRequest = [&](const TInstanceRequest&) {
    ++requests;
    return std::string();
  };
  WhileServing([&] {
    QLocalSocket s;
    s.connectToServer(place.Name);
    if (!s.waitForConnected(2000)) return;
    s.write(QByteArray("\x08\x00\x00\x00\x63\x00\x00\x00\x00\x00\x00\x00", 12));  // request 99
    s.waitForBytesWritten(2000);
    s.waitForDisconnected(2000);
  });
  EXPECT_EQ(refused, std::vector<std::string>{"damaged request"});
  EXPECT_EQ(requests, 0);
}

// Files handed over while one of them is being opened (its box is up) wait until that box is
// closed: the boxes come one after another, never one inside another.
TEST(SingleInstance, HandedFilesOpenOneAfterAnotherWithoutNestedBoxes) {
  TInstancePlace place;
  TSingleInstance first(place.Name);
  ASSERT_TRUE(first.Listen()) << first.Why();
  std::vector<std::string> events;
  int depth = 0, deepest = 0;
  std::atomic<bool> allHanded = false;
  first.SetOpener([&](const std::string& f) {
    deepest = std::max(deepest, ++depth);
    events.push_back("open " + f);
    // The file cannot be read: the operator is told, and the box stays up until every later
    // start has handed over its files.
    QMessageBox box(QMessageBox::Critical, "Elutrix", QString::fromStdString("Cannot open " + f));
    QTimer close;
    QObject::connect(&close, &QTimer::timeout, &box, [&] {
      if (allHanded) box.accept();
    });
    close.start(10);
    box.exec();
    events.push_back("closed " + f);
    --depth;
  });
  std::vector<THandOver> results;
  WhileServing([&] {
    for (const std::vector<std::string>& files :
         {std::vector<std::string>{"a.VXF"}, {"b.VXF", "c.VXF"}, {"d.VXF"}}) {
      TSingleInstance later(place.Name);
      results.push_back(later.HandOver({TInstanceRequestCode::OpenFiles, files}));
    }
    allHanded = true;
  });
  EXPECT_EQ(results, std::vector<THandOver>(3, THandOver::Handed));
  EXPECT_TRUE(ServeUntil([&] { return events.size() == 8; }));
  EXPECT_EQ(events, (std::vector<std::string>{"open a.VXF", "closed a.VXF", "open b.VXF", "closed b.VXF",
                                              "open c.VXF", "closed c.VXF", "open d.VXF", "closed d.VXF"}));
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(first.PendingFiles(), 0u);
}

// While a modal window of something else is up, handed files wait for it to close.
TEST(SingleInstance, HandedFilesWaitForAModalWindow) {
  TInstancePlace place;
  TSingleInstance first(place.Name);
  ASSERT_TRUE(first.Listen()) << first.Why();
  std::vector<std::string> opened;
  first.SetOpener([&](const std::string& f) { opened.push_back(f); });
  QMessageBox question(QMessageBox::Question, "Elutrix", "Save changes?", QMessageBox::Yes | QMessageBox::No);
  std::atomic<bool> handed = false;
  size_t openedWhileUp = 99;
  std::thread later([&] {
    TSingleInstance second(place.Name);
    handed = second.HandOver({TInstanceRequestCode::OpenFiles, {"a.VXF"}}) == THandOver::Handed;
  });
  QTimer close;
  QObject::connect(&close, &QTimer::timeout, &question, [&] {
    if (handed && first.PendingFiles() == 1) {
      // Give the queue a few turns of the loop: it must still wait.
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      openedWhileUp = opened.size();
      question.reject();
    }
  });
  close.start(10);
  QTimer::singleShot(30000, &question, &QMessageBox::reject);  // bound
  question.exec();
  later.join();
  EXPECT_TRUE(handed);
  EXPECT_EQ(openedWhileUp, 0u);
  EXPECT_TRUE(ServeUntil([&] { return opened.size() == 1; }));
}

// A client that sends without end is dropped once its frame is too long or turns out damaged; what
// it got across stays near one frame.
TEST(SingleInstance, AClientSendingEndlessBytesIsDropped) {
  struct TRow {
    const char* Name;
    std::vector<uint8_t> Head;  // then 'x' bytes without end
    std::string Why;
  };
  const uint32_t largest = uint32_t(kMaxInstanceFrame);
  const TRow rows[] = {
      {"no length at all", {}, "oversized request"},
      {"the largest frame, never sense", {uint8_t(largest), uint8_t(largest >> 8), uint8_t(largest >> 16), 0},
       "damaged request"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TInstancePlace place;
    TSingleInstance first(place.Name);
    ASSERT_TRUE(first.Listen()) << first.Why();
    std::vector<std::string> refused;
    first.OnRefused = [&](const std::string& why) { refused.push_back(why); };
    size_t sent = 0;
    int error = 0;
    WhileServing([&] {
      const int fd = Connect(first.SocketPath());
      if (fd < 0) return;
      std::vector<uint8_t> chunk(64 * 1024, 'x');
      if (!row.Head.empty() && ::send(fd, row.Head.data(), row.Head.size(), MSG_NOSIGNAL) > 0) sent += row.Head.size();
      while (sent < (64u << 20)) {
        const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n <= 0) {
          error = errno;
          break;
        }
        sent += size_t(n);
      }
      ::close(fd);
    });
    EXPECT_TRUE(error == EPIPE || error == ECONNRESET) << std::strerror(error);
    EXPECT_LT(sent, size_t(8) << 20);
    EXPECT_EQ(refused, std::vector<std::string>{row.Why});
    EXPECT_EQ(first.Connections(), 0u);
  }
}

// Many connections at once: a few are served at a time and a few more wait their turn; those
// beyond the waiting places are closed at once (reported once), and a real later start among
// them gets through as soon as the ones before it go.
TEST(SingleInstance, ManyConnectionsAreServedAFewAtATime) {
  TInstancePlace place;
  TSingleInstance first(place.Name);
  ASSERT_TRUE(first.Listen()) << first.Why();
  std::vector<std::string> refused;
  first.OnRefused = [&](const std::string& why) { refused.push_back(why); };
  std::vector<std::string> opened;
  first.SetOpener([&](const std::string& f) { opened.push_back(f); });
  size_t served = 0, waiting = 0;
  auto serveUntil = [&](auto condition) {
    return ServeUntil([&] {
      served = std::max(served, first.Connections());
      waiting = std::max(waiting, first.Waiting());
      return condition();
    });
  };
  std::vector<int> idle;
  auto connectIdle = [&](int n) {
    for (int i = 0; i < n; ++i) {
      const int fd = Connect(first.SocketPath());
      EXPECT_GE(fd, 0);
      if (fd >= 0) idle.push_back(fd);
    }
  };
  // Every serving place taken, two starts waiting; then a real one queues behind them.
  connectIdle(kMaxInstanceConnections + 2);
  EXPECT_TRUE(serveUntil([&] { return first.Waiting() == 2; }));
  std::atomic<bool> done = false;
  THandOver handed = THandOver::Refused;
  std::thread later([&] {
    TSingleInstance second(place.Name);
    handed = second.HandOver({TInstanceRequestCode::OpenFiles, {"a.VXF"}}, nullptr, 30000);
    done = true;
  });
  EXPECT_TRUE(serveUntil([&] { return first.Waiting() == 3; }));
  // Three more than may wait.
  connectIdle(kMaxInstanceWaiting - 3 + 3);
  auto closed = [&] { return size_t(std::count_if(idle.begin(), idle.end(), Closed)); };
  EXPECT_TRUE(serveUntil([&] { return closed() == 3; }));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(closed(), 3u);
  EXPECT_EQ(served, size_t(kMaxInstanceConnections));
  EXPECT_EQ(waiting, size_t(kMaxInstanceWaiting));
  EXPECT_EQ(refused, std::vector<std::string>{"too many connections at once"});
  EXPECT_FALSE(done);
  // The idle ones go: the real one is served.
  for (int fd : idle) ::close(fd);
  EXPECT_TRUE(serveUntil([&] { return done.load(); }));
  later.join();
  EXPECT_EQ(handed, THandOver::Handed);
  EXPECT_TRUE(ServeUntil([&] { return opened.size() == 1; }));
  EXPECT_LE(served, size_t(kMaxInstanceConnections));
}

// A start that connects and says nothing is dropped after the request time and frees its place.
TEST(SingleInstance, ASilentConnectionIsDroppedInTime) {
  TInstancePlace place;
  TSingleInstance first(place.Name);
  ASSERT_TRUE(first.Listen()) << first.Why();
  first.SetRequestTimeoutMs(200);
  std::vector<std::string> refused;
  first.OnRefused = [&](const std::string& why) { refused.push_back(why); };
  const int fd = Connect(first.SocketPath());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::send(fd, "\x10\x00", 2, MSG_NOSIGNAL), 2);  // the start of a length, then nothing
  EXPECT_TRUE(ServeUntil([&] { return Closed(fd); }));
  ::close(fd);
  EXPECT_EQ(refused, std::vector<std::string>{"request not complete in time"});
  EXPECT_EQ(first.Connections(), 0u);
}

}  // namespace
}  // namespace elx
