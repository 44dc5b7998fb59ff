// The driver daemon as a program: vxnetd started on a scenario, used through two driver handles
// over its socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/MainTick.h"
#include "app/Timers.h"
#include "core/Services.h"
#include "net/Detection.h"
#include "net/Modules.h"
#include "net/VXDriver.h"
#include "platform/vxdrv/SocketDeviceFiles.h"
#include "platform/vxdrv/Wire.h"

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
// waited for at the end. With a log file it writes its lines there.
class TDaemon {
 public:
  TDaemon(const fs::path& dir, const std::string& scenarioJson, const std::string& logFile = {})
      : FSocket((dir / "run" / "vx.sock").string()) {
    const fs::path scenario = dir / "scenario.json";
    std::ofstream(scenario) << scenarioJson;
    std::vector<std::string> args = {ELX_VXNETD, "--sim", scenario.string(), "--socket", FSocket};
    if (logFile.empty()) args.push_back("--quiet");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!logFile.empty()) posix_spawn_file_actions_addopen(&actions, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (posix_spawn(&FPid, ELX_VXNETD, &actions, nullptr, argv.data(), environ) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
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
  // Ends the daemon at once, as a crash does (its socket file stays behind).
  void Kill() {
    if (FPid <= 0) return;
    kill(FPid, SIGKILL);
    int status = 0;
    waitpid(FPid, &status, 0);
    FPid = -1;
  }
  const std::string& Socket() const { return FSocket; }
  pid_t Pid() const { return FPid; }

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

// Waits (with a generous bound) until condition holds, running step meanwhile; true when it did.
template <class F, class S>
bool WaitFor(F condition, S step, int seconds = 30) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    step();
  }
  return condition();
}

// The program's device layer on the daemon: the module collection (detection on its first tick)
// driven by the main tick, as the desktop program drives it, with the operator's messages and
// the event log recorded.
class ProgramOnDaemonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDaemon = std::make_unique<TDaemon>(FDir.Path(), kScenario);
    ASSERT_TRUE(FDaemon->WaitReady()) << "vxnetd did not start";
    FFiles = std::make_unique<vxdrv::TSocketDeviceFiles>(FDaemon->Socket());
    FFiles->SetTimeoutMs(2000);
    TVXServices s;
    s.Ticks = SystemTicks;
    s.Now = SystemNow;
    s.DeviceFiles = FFiles.get();
    s.ProcessEvents = [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); };
    s.Log = [this](std::string_view line) { Log.emplace_back(line); };
    s.Prompt = [this](TPromptKind, std::string_view text, TPromptButtons) {
      Prompts.emplace_back(text);
      return prOK;
    };
    FServices = std::make_unique<TScopedServices>(std::move(s));
    TModulesSettings settings;
    settings.MaxVXAddr = 4;
    Modules = std::make_unique<TModules>(FDir.Path().string(), settings);
    InstallDetection(*Modules);
    Tick = std::make_unique<TMainTick>(TMainTick::THooks{.DeviceTimerWork = [this] { Modules->DoTimer(); }}, Timers);
  }
  void TearDown() override {
    Tick.reset();
    Modules.reset();
    FServices.reset();
    FFiles.reset();
    if (FDaemon) FDaemon->Stop();
  }
  // One main tick, then a tenth of a second.
  void Step() {
    Tick->Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  bool Present(int addr) const {
    TModule* m = nullptr;
    return Modules->FindByAddr(addr, TDeviceMode::dmVexnet, m) && m->DetectState() == TModuleDetectState::dsPresent &&
           !m->IsDetecting();
  }
  std::size_t Lines(std::string_view text) const {
    return std::size_t(std::count_if(Log.begin(), Log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
  std::size_t Errors() const { return Lines("ERR: "); }
  std::string Control(const std::string& command) {
    int err = 0;
    auto file = FFiles->Connect(err);
    std::string answer;
    if (!file || !file->Control(command, answer, err)) return "failed: " + std::to_string(err);
    return answer;
  }

  TTempDir FDir;
  std::unique_ptr<TDaemon> FDaemon;
  std::unique_ptr<vxdrv::TSocketDeviceFiles> FFiles;
  std::unique_ptr<TScopedServices> FServices;
  std::vector<std::string> Log, Prompts;
  TTimers Timers{false};
  std::unique_ptr<TModules> Modules;
  std::unique_ptr<TMainTick> Tick;
};

TEST_F(ProgramOnDaemonTest, TheProgramGetsThroughAKilledAndRestartedDaemon) {
  ASSERT_TRUE(WaitFor([&] { return Present(3) && Present(4); }, [&] { Step(); }));
  int marks = 0;
  TModule* detector = nullptr;
  ASSERT_TRUE(Modules->FindByAddr(3, TDeviceMode::dmVexnet, detector));
  detector->SetOnMark([&](TModule&) { ++marks; });
  ASSERT_EQ(Control("mark 3"), "OK");
  ASSERT_TRUE(WaitFor([&] { return marks == 1; }, [&] { Step(); }));
  ASSERT_TRUE(Prompts.empty()) << Prompts.front();
  const std::size_t errors = Errors();

  FDaemon->Kill();
  for (int i = 0; i < 30; ++i) Step();  // three seconds of ticks without the daemon
  EXPECT_EQ(Lines("ERR: the instrument network driver stopped: "), 1u);
  EXPECT_EQ(Errors(), errors + 1) << Log.back();
  EXPECT_EQ(Lines("ERR: the instrument network driver stopped: the connection to the driver was lost ("), 1u);
  EXPECT_TRUE(Prompts.empty());  // a box would hold the ticks, and the reconnection with them

  FDaemon = std::make_unique<TDaemon>(FDir.Path(), kScenario);
  ASSERT_TRUE(FDaemon->WaitReady()) << "vxnetd did not start again";
  ASSERT_TRUE(WaitFor([&] { return Lines("the instrument network driver is back after ") == 1; }, [&] { Step(); }));
  // Detected again on the new daemon; the mark's announcement came back with the handle.
  ASSERT_TRUE(WaitFor([&] { return Modules->ScannedOnce() && Present(3) && Present(4); }, [&] { Step(); }));
  ASSERT_EQ(Control("mark 3"), "OK");
  EXPECT_TRUE(WaitFor([&] { return marks == 2; }, [&] { Step(); }));
  EXPECT_TRUE(Prompts.empty());
  EXPECT_EQ(Errors(), errors + 1) << Log.back();
}

// A program's requests, each on a handle of its own as the modules send them, and the replies
// on its shared handle.
struct TProgram {
  explicit TProgram(const std::string& socket, uint32_t session) : Files(socket, "VX_DRV", session) {
    Services().DeviceFiles = &Files;
    Shared = std::make_unique<TVXDriver>();
    Shared->FilterAdd(4, 17);
    Shared->FilterAdd(0, 17);
  }
  // Asks the pump for its input (16) or output (18) objects.
  void Ask(uint8_t list) {
    Services().DeviceFiles = &Files;
    auto clone = Shared->Clone();
    clone->MessageCreate(4, 16, 0x0001);
    const uint8_t request[] = {17, 0, 0, list, 0, 0, 0, 64, 0, 0, 0};
    clone->MessageWriteBuf(request, sizeof request);
    clone->MessageClose();
  }
  // The reply types (byte 3) of what arrived.
  void Take() {
    while (Shared->MessageAvailable()) {
      Shared->MessageOpen();
      std::vector<uint8_t> data(std::size_t(std::max(0, Shared->CurrentMsgInfo().Length)));
      if (!data.empty()) Shared->MessageReadBuf(data.data(), data.size());
      Shared->MessageClose();
      if (data.size() > 3) ++Seen[data[3]];
    }
  }
  vxdrv::TSocketDeviceFiles Files;
  std::unique_ptr<TVXDriver> Shared;
  std::map<int, int> Seen;
};

TEST_F(VxnetdTest, TwoProgramsOnOneDaemonEachGetTheirOwnReplies) {
  TProgram a(FDaemon->Socket(), 1), b(FDaemon->Socket(), 2);
  constexpr int kRounds = 40;
  for (int round = 0; round < kRounds; ++round) {
    a.Ask(16);  // list of input objects: replies of type 17
    b.Ask(18);  // list of output objects: replies of type 19
    a.Take();
    b.Take();
  }
  WaitFor([&] { return a.Seen[17] == kRounds && b.Seen[19] == kRounds; },
          [&] {
            a.Take();
            b.Take();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // nothing more is on its way
  a.Take();
  b.Take();
  EXPECT_EQ(a.Seen, (std::map<int, int>{{17, kRounds}}));
  EXPECT_EQ(b.Seen, (std::map<int, int>{{19, kRounds}}));
  Services().DeviceFiles = FFiles.get();
}

// Resident memory of a process in kB (0 when it cannot be read).
long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// One request frame and (when wanted) its answer on a raw connection; false when it failed.
bool Call(int fd, const vxdrv::TVXWireRequest& request, bool answer = true) {
  const std::vector<uint8_t> frame = vxdrv::EncodeRequest(request);
  if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != ssize_t(frame.size())) return false;
  if (!answer) return true;
  std::vector<uint8_t> buffer(vxdrv::kVXWireMaxFrame);
  const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
  if (n <= 0) return false;
  const auto decoded = vxdrv::DecodeAnswer({buffer.data(), std::size_t(n)});
  return decoded && decoded->Error == 0;
}

int RawConnect(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A process that takes as many connections as it can (200 tries), announces the pump's replies
// on all but one and never reads them, and on the last one asks the pump thousands of questions
// per message, rounds times. It writes a byte to `ready` when it has flooded and then waits to
// be killed.
void Flood(const std::string& socket, int ready, int rounds) {
  std::vector<int> held;
  for (int i = 0; i < 200; ++i) {
    const int fd = RawConnect(socket);
    if (fd < 0) continue;
    uint8_t header[kVXMsgInfoSize];
    EncodeMsgInfo({0, 4, 17, 0, 0, 0}, header);
    if (Call(fd, {vxdrv::TVXWireKind::IoControl, VXControlCode(TVXDrvOp::FilterAdd), {header, header + sizeof header}}))
      held.push_back(fd);
    else
      ::close(fd);  // refused
  }
  if (held.empty()) _exit(3);
  const int asker = held.back();
  std::vector<uint8_t> request = {17, 0, 0};
  while (request.size() + 6 <= kVXMaxMessageData) request.insert(request.end(), {16, 0, 0, 0, 64, 0});
  uint8_t header[kVXMsgInfoSize];
  EncodeMsgInfo({4, 2, 16, 0x2020, 0, 0}, header);
  for (int r = 0; r < rounds; ++r) {
    if (!Call(asker, {vxdrv::TVXWireKind::IoControl, VXControlCode(TVXDrvOp::MessageCreate), {header, header + sizeof header}}) ||
        !Call(asker, {vxdrv::TVXWireKind::Write, 0, request}) ||
        !Call(asker, {vxdrv::TVXWireKind::IoControl, VXControlCode(TVXDrvOp::MessageClose), {}}))
      _exit(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const char done = 1;
  if (::write(ready, &done, 1) != 1) _exit(5);
  for (;;) ::pause();
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedMemory = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedMemory = true;
#else
constexpr bool kSanitizedMemory = false;
#endif
#else
constexpr bool kSanitizedMemory = false;
#endif

TEST(VxnetdSharingTest, AFloodingProgramThatDoesNotReadStarvesNoOtherAndCostsBoundedMemory) {
  TTempDir dir;
  const std::string logFile = (dir.Path() / "vxnetd.log").string();
  TDaemon daemon(dir.Path(), kScenario, logFile);
  ASSERT_TRUE(daemon.WaitReady());
  const long before = ResidentKb(daemon.Pid());

  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t flooder = ::fork();
  ASSERT_GE(flooder, 0);
  if (flooder == 0) {
    ::close(pipeFds[0]);
    Flood(daemon.Socket(), pipeFds[1], 40);
  }
  ::close(pipeFds[1]);

  // Meanwhile a program asks its questions as always, and every one is answered in time.
  vxdrv::TSocketDeviceFiles files(daemon.Socket());
  TVXServices s;
  s.Ticks = SystemTicks;
  s.DeviceFiles = &files;
  s.ProcessEvents = [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); };
  TScopedServices services(s);
  int answered = 0, asked = 0;
  pollfd done{pipeFds[0], POLLIN, 0};
  while (asked < 300 && !(asked >= 30 && ::poll(&done, 1, 0) == 1)) {
    TVXDriver d;
    d.SetQueryTimeout(5000);  // a busy machine is no starvation
    std::vector<uint8_t> reply;
    std::size_t n = 0;
    ++asked;
    if (d.QuerySendWait(4, 0xF0, 0x22, {}, reply, n) > 0 && Text(reply, n) == "KPU 7120 gradient pump") ++answered;
  }
  ASSERT_EQ(::poll(&done, 1, 60000), 1) << "the flooder did not finish";
  const long flooded = ResidentKb(daemon.Pid());
  kill(flooder, SIGKILL);
  int status = 0;
  waitpid(flooder, &status, 0);
  ::close(pipeFds[0]);
  EXPECT_EQ(answered, asked);

  // 31 queues of at most 1 MiB each and what the daemon needs besides. (Under the address
  // sanitizer freed memory stays in its quarantine, so the resident size says nothing of them.)
  EXPECT_GT(before, 0);
  if (!kSanitizedMemory) {
    EXPECT_LT(flooded - before, 160 * 1024) << "before " << before << " kB, flooded " << flooded << " kB";
  }
  EXPECT_EQ(daemon.Stop(), 0);
  std::ifstream in(logFile);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("connections already"), std::string::npos) << log.substr(0, 2000);
  EXPECT_NE(log.find("newer messages are dropped"), std::string::npos) << log.substr(0, 2000);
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
