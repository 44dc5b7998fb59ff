// The driver daemon as a program: vxnetd started on a scenario, used through two driver handles
// over its socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/Services.h"
#include "net/VXDriver.h"
#include "platform/vxdrv/SocketDeviceFiles.h"

extern char** environ;

namespace elx::test {
namespace {

namespace fs = std::filesystem;

class TTempDir {
 public:
  TTempDir() {
    std::string tmpl = (fs::temp_directory_path() / "vxnetd-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    FPath = tmpl;
  }
  ~TTempDir() {
    std::error_code ec;
    fs::remove_all(FPath, ec);
  }
  const fs::path& Path() const { return FPath; }

 private:
  fs::path FPath;
};

// vxnetd running on a scenario with its socket in a temporary directory; stopped (SIGTERM) and
// waited for at the end.
class TDaemon {
 public:
  TDaemon(const fs::path& dir, const std::string& scenarioJson) : FSocket((dir / "run" / "vx.sock").string()) {
    const fs::path scenario = dir / "scenario.json";
    std::ofstream(scenario) << scenarioJson;
    std::vector<std::string> args = {ELX_VXNETD, "--sim", scenario.string(), "--socket", FSocket, "--quiet"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&FPid, ELX_VXNETD, nullptr, nullptr, argv.data(), environ) != 0) FPid = -1;
  }
  ~TDaemon() { Stop(); }
  // Waits (bounded) until the daemon accepts connections.
  bool WaitReady() {
    vxdrv::TSocketDeviceFiles files(FSocket);
    for (int i = 0; i < 1000 && FPid > 0; ++i) {
      int err = 0;
      if (files.Connect(err)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Waits for the daemon to end by itself; its exit status.
  int Wait() {
    if (FPid <= 0) return FStatus;
    int status = 0;
    waitpid(FPid, &status, 0);
    FPid = -1;
    FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return FStatus;
  }
  // Stops the daemon; its exit status.
  int Stop() {
    if (FPid <= 0) return FStatus;
    kill(FPid, SIGTERM);
    int status = 0;
    waitpid(FPid, &status, 0);
    FPid = -1;
    FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return FStatus;
  }
  const std::string& Socket() const { return FSocket; }

 private:
  std::string FSocket;
  pid_t FPid = -1;
  int FStatus = -1;
};

constexpr const char* kScenario = R"({
  "latency": 2,
  "devices": [
    {"addr": 3, "id": "KDU 120 UV detector", "model": "detector", "period": 10, "chunk_min": 1, "chunk_max": 4},
    {"addr": 4, "id": "KPU 7120 gradient pump", "model": "pump"},
    {"addr": 9, "id": "plain device"}
  ]
})";

class VxnetdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDaemon = std::make_unique<TDaemon>(FDir.Path(), kScenario);
    ASSERT_TRUE(FDaemon->WaitReady()) << "vxnetd did not start";
    FFiles = std::make_unique<vxdrv::TSocketDeviceFiles>(FDaemon->Socket());
    TVXServices s;
    s.Ticks = SystemTicks;
    s.Now = SystemNow;
    s.DeviceFiles = FFiles.get();
    s.ProcessEvents = [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); };
    FServices = std::make_unique<TScopedServices>(std::move(s));
  }
  void TearDown() override {
    FServices.reset();
    FFiles.reset();
    if (FDaemon) {
      EXPECT_EQ(FDaemon->Stop(), 0);
    }
  }

  // Collects the (source, command) pairs of the messages the handle receives within ms.
  static std::set<std::pair<int, int>> Receive(TVXDriver& d, int ms) {
    std::set<std::pair<int, int>> seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      if (!d.MessageAvailable()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      d.MessageOpen();
      const TVXMsgInfo info = d.CurrentMsgInfo();
      seen.insert({info.SrcAddr, info.Command});
      d.MessageClose();
    }
    return seen;
  }

  TTempDir FDir;
  std::unique_ptr<TDaemon> FDaemon;
  std::unique_ptr<vxdrv::TSocketDeviceFiles> FFiles;
  std::unique_ptr<TScopedServices> FServices;
};

std::string Text(const std::vector<uint8_t>& bytes, std::size_t n) { return std::string(bytes.begin(), bytes.begin() + long(n)); }

TEST_F(VxnetdTest, EachHandleSeesOnlyTheMessagesItAnnounced) {
  TVXDriver data, control;
  ASSERT_TRUE(data.Active());
  ASSERT_TRUE(control.Active());
  // One handle wants the detector's data packets, the other the pump's object-interface replies.
  data.FilterAdd(3, 79);
  control.FilterAdd(4, 17);
  // The pump is asked for its list of input objects on the second handle.
  control.MessageCreate(4, 16, kVXFlagAckRequested);
  const uint8_t request[] = {17, 0, 0, 16, 0, 0, 0, 64, 0, 0, 0};
  control.MessageWriteBuf(request, sizeof request);
  EXPECT_GT(control.MessageClose(), 0);

  const auto dataSeen = Receive(data, 400);
  const auto controlSeen = Receive(control, 200);
  EXPECT_EQ(dataSeen, (std::set<std::pair<int, int>>{{3, 79}}));
  EXPECT_EQ(controlSeen, (std::set<std::pair<int, int>>{{4, 17}}));
}

TEST_F(VxnetdTest, QueriesAreAnsweredOnTheHandleThatAsked) {
  TVXDriver a, b;
  std::vector<uint8_t> reply;
  std::size_t n = 0;
  ASSERT_GT(a.QuerySendWait(4, 0xF0, 0x22, {}, reply, n), 0);
  EXPECT_EQ(Text(reply, n), "KPU 7120 gradient pump");
  reply.clear();
  ASSERT_GT(b.QuerySendWait(9, 0xF0, 0x22, {}, reply, n), 0);
  EXPECT_EQ(Text(reply, n), "plain device");
  // Nothing of the other's conversation reaches a handle; an empty address times out.
  EXPECT_FALSE(a.MessageAvailable());
  a.SetQueryTimeout(100);
  reply.clear();
  EXPECT_EQ(a.QuerySendWait(12, 0xF0, 0x22, {}, reply, n), -1);
}

TEST_F(VxnetdTest, ControlCommandsReachTheSimulatedNetwork) {
  int err = 0;
  auto file = FFiles->Connect(err);
  ASSERT_TRUE(file) << err;
  std::string answer;
  ASSERT_TRUE(file->Control("silence 4", answer, err)) << err;
  TVXDriver d;
  d.SetQueryTimeout(100);
  std::vector<uint8_t> reply;
  std::size_t n = 0;
  EXPECT_EQ(d.QuerySendWait(4, 0xF0, 0x22, {}, reply, n), -1);
  ASSERT_TRUE(file->Control("wake 4", answer, err)) << err;
  EXPECT_GT(d.QuerySendWait(4, 0xF0, 0x22, {}, reply, n), 0);
}

TEST(VxnetdProgramTest, AScenarioThatCannotBeReadEndsTheDaemonWithItsError) {
  TTempDir dir;
  TDaemon daemon(dir.Path(), R"({"devices": [{"addr": "three", "id": "x"}]})");
  EXPECT_EQ(daemon.Wait(), 1);
  EXPECT_FALSE(fs::exists(daemon.Socket()));
}

// With AutoConfigDriver on, a driver that cannot be opened is brought up: the daemon is started
// on the socket and the handle opens; without it, opening fails as the driver's open error.
TEST(VxnetdProgramTest, AutoConfigDriverStartsTheDaemonWhenTheDriverCannotBeOpened) {
  TTempDir dir;
  const std::string socket = (dir.Path() / "vx.sock").string();
  vxdrv::TSocketDeviceFiles files(socket);
  files.SetDaemonProgram(ELX_VXNETD);
  TVXServices s;
  s.Ticks = SystemTicks;
  s.DeviceFiles = &files;
  s.DriverSettingsFile = (dir.Path() / "VX_DRV.INI").string();
  s.ProcessEvents = [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); };
  TScopedServices services(s);

  EXPECT_THROW(TVXDriver{}, EVXOSException);
  Services().Net.AutoConfigDriver = true;
  {
    TVXDriver d;
    ASSERT_TRUE(d.Active());
    std::vector<uint8_t> reply;
    std::size_t n = 0;
    ASSERT_GT(d.QuerySendWait(3, 0xF0, 0x22, {}, reply, n), 0);
    EXPECT_EQ(Text(reply, n), "KDU 120 UV detector");  // the built-in instrument
  }
  // Bringing the driver up wrote its settings.
  EXPECT_TRUE(fs::exists(dir.Path() / "VX_DRV.INI"));
  int err = 0;
  auto control = files.Connect(err);
  ASSERT_TRUE(control);
  std::string answer;
  EXPECT_TRUE(control->Control("shutdown", answer, err));
  control.reset();
  bool gone = false;
  for (int i = 0; i < 1000 && !gone; ++i) {
    gone = !fs::exists(socket);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the daemon did not end on shutdown";
}

// vxnetd serves only from a socket folder of its user's own: one open to others, or of another
// user, ends it with status 1 and a message naming the folder, and no socket is made there.
TEST(VxnetdProgramTest, ASocketFolderNotTheUsersOwnEndsTheDaemon) {
  struct TRow {
    const char* name;
    mode_t mode;
    uid_t owner;  // -1: the user's own
    std::string says;
  };
  const std::vector<TRow> rows = {
      {"open to others", 0755, uid_t(-1), "is open to other users (mode 0755)"},
      {"of another user", 0700, 65534, "belongs to another user (uid 65534)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.owner != uid_t(-1) && ::geteuid() != 0) continue;  // needs root to give a folder away
    TTempDir dir;
    const fs::path folder = dir.Path() / "run";
    fs::create_directories(folder);
    EXPECT_EQ(::chmod(folder.c_str(), row.mode), 0);
    if (row.owner != uid_t(-1)) {
      EXPECT_EQ(::chown(folder.c_str(), row.owner, row.owner), 0);
    }
    const std::string socket = (folder / "vx.sock").string();
    const std::string errors = (dir.Path() / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {ELX_VXNETD, "--socket", socket};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, ELX_VXNETD, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start vxnetd";
      continue;
    }
    int status = -1;
    bool ended = false;
    for (int i = 0; i < 2000 && !ended; ++i) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended) << "vxnetd served from the folder";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    std::ifstream in(errors);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "vxnetd: driver socket folder " + folder.string() + " " + row.says + "\n");
    EXPECT_FALSE(fs::exists(socket));
  }
}

}  // namespace
}  // namespace elx::test
