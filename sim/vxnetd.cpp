// vxnetd: the network driver daemon. It runs the driver core on a simulated instrument network
// and serves it on a Unix socket (one connection is one driver handle).
//
//   vxnetd [--sim SCENARIO.json] [--socket PATH] [--settings FILE] [--quiet]
//
// Without a scenario it simulates the built-in default instrument (a detector, a pump and an
// autosampler). The socket path is --socket, else the environment variable VXNET_SOCKET, else
// the value "Socket Path" of the driver settings file, else the default of the socket rule.
// Besides the simulated network's control commands, the control command "shutdown" ends it.
#include <csignal>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "net/DriverSettings.h"
#include "platform/vxdrv/DriverCore.h"
#include "platform/vxdrv/DriverServer.h"
#include "platform/vxdrv/SocketPath.h"
#include "sim/Scenario.h"
#include "sim/SimNetwork.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) { gStop = 1; }

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string TimeOfDay() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

bool gQuiet = false;

void Log(std::string_view line) {
  if (!gQuiet) std::cerr << TimeOfDay() << " " << line << "\n";
}

int Usage(std::string_view error) {
  if (!error.empty()) std::cerr << "vxnetd: " << error << "\n";
  std::cerr << "usage: vxnetd [--sim SCENARIO.json] [--socket PATH] [--settings FILE] [--quiet]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace elx;
  std::string scenarioFile, socketPath, settingsFile;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (a == "--sim") {
      if (!value(scenarioFile)) return Usage("--sim needs a scenario file");
    } else if (a == "--socket") {
      if (!value(socketPath)) return Usage("--socket needs a path");
    } else if (a == "--settings") {
      if (!value(settingsFile)) return Usage("--settings needs a file");
    } else if (a == "--quiet") {
      gQuiet = true;
    } else if (a == "--help" || a == "-h") {
      Usage("");
      return 0;
    } else {
      return Usage("unknown argument " + std::string(a));
    }
  }

  sim::TSimScenario scenario = sim::DefaultScenario();
  if (!scenarioFile.empty()) {
    sim::TSimScenarioResult loaded = sim::LoadScenarioFile(scenarioFile);
    if (!loaded.Ok) {
      std::cerr << "vxnetd: " << loaded.Error << "\n";
      return 1;
    }
    scenario = std::move(loaded.Scenario);
  }
  if (socketPath.empty()) {
    TVXDriverSettings settings;
    if (!settingsFile.empty()) LoadDriverSettings(settings, settingsFile);
    socketPath = vxdrv::VXNetSocketPath(settings.SocketPath);
  }

  // The socket is served only from a folder of this user's own (made 0700 when missing), where no
  // other user can put a socket in its place.
  if (const vxdrv::TSocketFolderCheck folder = vxdrv::PrepareSocketFolder(socketPath); !folder.Ok()) {
    std::cerr << "vxnetd: " << folder.Message << "\n";
    return 1;
  }

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGPIPE, SIG_IGN);

  try {
    sim::TSimNetwork network(scenario, NowMs());
    network.SetLog([](std::string_view line) { Log(line); });
    vxdrv::TVXDriverCore core(&network);
    vxdrv::TVXDriverServer server(core, socketPath);
    server.OnLog = [](std::string_view line) { Log(line); };
    server.OnControl = [&network](std::string_view command) -> std::string {
      if (command == "shutdown") {
        gStop = 1;
        return "OK";
      }
      return network.Control(command);
    };
    server.Listen();
    Log("vxnetd listening on " + socketPath + " with " + std::to_string(network.DeviceCount()) +
        " simulated device(s)" + (scenarioFile.empty() ? " (built-in instrument)" : " from " + scenarioFile));
    while (!gStop) {
      const int64_t now = NowMs();
      network.Advance(now);
      int timeout = 100;
      if (const auto next = network.NextEventTime()) timeout = int(std::clamp<int64_t>(*next - now, 0, 100));
      server.RunOnce(timeout);
    }
    Log("vxnetd stopped");
  } catch (const std::exception& e) {
    std::cerr << "vxnetd: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
