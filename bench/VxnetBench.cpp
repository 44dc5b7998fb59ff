// The network driver's speed: round trips of QuerySendWait through the driver daemon, and data
// points delivered from simulated detectors, through the daemon and on the in-process network.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Services.h"
#include "net/VXDriver.h"
#include "platform/vxdrv/SocketDeviceFiles.h"
#include "sim/InProcessNet.h"
#include "sim/Scenario.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace elx;

// vxnetd on a scenario, its socket in a temporary directory.
class TDaemon {
 public:
  explicit TDaemon(const std::string& scenarioJson) {
    std::string tmpl = (fs::temp_directory_path() / "vxbench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    FDir = tmpl;
    FSocket = (FDir / "vx.sock").string();
    std::ofstream(FDir / "scenario.json") << scenarioJson;
    std::vector<std::string> args = {ELX_VXNETD, "--sim", (FDir / "scenario.json").string(), "--socket", FSocket,
                                     "--quiet"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&FPid, ELX_VXNETD, nullptr, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("cannot start vxnetd");
    vxdrv::TSocketDeviceFiles files(FSocket);
    for (int i = 0; i < 1000; ++i) {
      int err = 0;
      if (files.Connect(err)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("vxnetd did not start");
  }
  ~TDaemon() {
    kill(FPid, SIGTERM);
    int status = 0;
    waitpid(FPid, &status, 0);
    std::error_code ec;
    fs::remove_all(FDir, ec);
  }
  const std::string& Socket() const { return FSocket; }

 private:
  fs::path FDir;
  std::string FSocket;
  pid_t FPid = -1;
};

// Services for a driver handle on real time that waits without sleeping.
TVXServices RealTime(IVXDeviceFiles* files) {
  TVXServices s;
  s.Ticks = SystemTicks;
  s.Now = SystemNow;
  s.DeviceFiles = files;
  return s;
}

// Identification queries to one device with no latency: each is a full round trip from the
// handle through the daemon's driver core to the simulated device and back.
void BM_QuerySendWaitThroughDaemon(benchmark::State& state) {
  TDaemon daemon(R"({"latency": 0, "devices": [{"addr": 3, "id": "KDU 120 UV detector", "stream": false}]})");
  vxdrv::TSocketDeviceFiles files(daemon.Socket());
  TScopedServices services(RealTime(&files));
  TVXDriver driver;
  std::vector<uint8_t> reply;
  std::size_t n = 0;
  for (auto _ : state) {
    reply.clear();
    if (driver.QuerySendWait(3, 0xF0, 0x22, {}, reply, n) <= 0) state.SkipWithError("no reply");
  }
  state.counters["round_trips_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QuerySendWaitThroughDaemon)->UseRealTime()->MinTime(2.0);

// Reads every data message of the handle; the number of points (4-byte values) read.
int64_t ReadPoints(TVXDriver& driver) {
  int64_t points = 0;
  std::vector<uint8_t> buf;
  while (driver.MessageAvailable()) {
    driver.MessageOpen();
    const TVXMsgInfo info = driver.CurrentMsgInfo();
    buf.resize(std::size_t(info.Length));
    if (info.Length > 0) driver.MessageReadBuf(buf.data(), buf.size());
    driver.MessageClose();
    if (info.Command == 79) points += info.Length / 4;
  }
  return points;
}

std::string Detectors(int count, int period) {
  std::string s = R"({"latency": 0, "devices": [)";
  for (int i = 0; i < count; ++i) {
    if (i) s += ",";
    s += R"({"addr": )" + std::to_string(10 + i) + R"(, "id": "KDU detector", "period": )" + std::to_string(period) +
         R"(, "chunk_min": 8, "chunk_max": 40})";
  }
  return s + "]}";
}

// Detectors at the shortest point period (1 ms) streaming through the daemon to one handle that
// announced them all: the points per second that reach the handle in real time.
void BM_DetectorPointsThroughDaemon(benchmark::State& state) {
  const int detectors = int(state.range(0));
  TDaemon daemon(Detectors(detectors, 1));
  vxdrv::TSocketDeviceFiles files(daemon.Socket());
  TScopedServices services(RealTime(&files));
  TVXDriver driver;
  for (int i = 0; i < detectors; ++i) driver.FilterAdd(10 + i, 79);
  int64_t points = 0;
  for (auto _ : state) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < until) {
      const int64_t got = ReadPoints(driver);
      points += got;
      if (got == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }
  state.counters["points_per_second"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DetectorPointsThroughDaemon)->Arg(1)->Arg(16)->UseRealTime()->Iterations(20);

// The same chain in one process on the virtual clock, as fast as it runs: simulated detectors,
// the driver core and a driver handle reading the data messages.
void BM_DetectorPointsInProcess(benchmark::State& state) {
  sim::TSimScenarioResult parsed = sim::ParseScenario(Detectors(4, 1));
  if (!parsed.Ok) {
    state.SkipWithError(parsed.Error.c_str());
    return;
  }
  sim::TInProcessNet net(parsed.Scenario);
  TVXServices s;
  s.Ticks = [&net] { return net.Ticks(); };
  s.DeviceFiles = &net.DeviceFiles();
  TScopedServices services(std::move(s));
  TVXDriver driver;
  for (int i = 0; i < 4; ++i) driver.FilterAdd(10 + i, 79);
  int64_t points = 0;
  for (auto _ : state) {
    net.Advance(1000);  // one second of four detectors at 1000 points per second
    points += ReadPoints(driver);
  }
  state.counters["points_per_second"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DetectorPointsInProcess)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
