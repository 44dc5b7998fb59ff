#include "tools/elx/Script.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "app/Options.h"
#include "auto/VXScript.h"
#include "core/FileNames.h"
#include "core/NumText.h"
#include "core/Services.h"
#include "net/Channels.h"
#include "net/Detection.h"
#include "net/Modules.h"
#include "tools/elx/Command.h"
#include "tools/elx/ConsoleOperator.h"
#include "tools/elx/ConsoleText.h"
#include "tools/elx/NetAccess.h"

namespace elx {

namespace {

constexpr int64_t kDescribeTimeoutMs = 30'000;
constexpr int64_t kValuesMs = 500;
constexpr int64_t kTimerStepMs = 10;

struct TScriptArgs {
  std::string File;
  std::vector<std::string> Args;
  std::string Scenario;
};

std::string Quoted(const std::string& word) {
  return word.find(' ') != std::string::npos ? "\"" + word + "\"" : word;
}

// The devices of a simulated network, detected and described, in the network channel.
class TScriptDevices {
 public:
  explicit TScriptDevices(const std::string& scenario) : FNet(scenario) {
    TModulesSettings settings;
    settings.ShouldAutoScanForModules = false;
    FModules = std::make_unique<TModules>(FDir.Path(), settings);
    FChannels = std::make_unique<TChannels>(*FModules);
    InstallDetection(*FModules);
    FSavedHooks = DetectionHooks();
    DetectionHooks().AfterMerge = [this](TModules&) { FChannels->EnsureNetworkChannel(); };
    FModules->ScanForModules();
    for (int64_t t = 0; t < kDescribeTimeoutMs && FModules->AnyDetecting(); t += kTimerStepMs) {
      FNet.Pass(kTimerStepMs);
      FModules->DoTimer();
    }
    for (int64_t t = 0; t < kValuesMs; t += kTimerStepMs) {  // the first values come in
      FNet.Pass(kTimerStepMs);
      FModules->DoTimer();
    }
  }
  ~TScriptDevices() {
    DetectionHooks() = FSavedHooks;
    FChannels.reset();
    FModules.reset();
  }
  // The network channel that holds what was detected.
  TChannel* Channel() const {
    TChannel* c = nullptr;
    return FChannels->FindChannel(kVexnetDefaultChannel, c) ? c : nullptr;
  }

 private:
  TNetAccess FNet;
  TTempFolder FDir;
  std::unique_ptr<TModules> FModules;
  std::unique_ptr<TChannels> FChannels;
  TDetectionHooks FSavedHooks;
};

int RunScript(const TScriptArgs& a, TCommandRun& run) {
  if (a.File.empty()) throw TUsageError("script: the script file is needed");
  TOptions options;
  LoadOptions(options);
  TVXScript script(options.DataDir.empty() ? std::string() : options.DataDir + "Scripts/");

  // A file named without a folder is the one in the current directory when it is there; else
  // the host looks for it in the scripts directory.
  std::string file = a.File;
  if (file.find('/') == std::string::npos && std::filesystem::is_regular_file(FindFileNoCase(".", ChangeFileExt(file, ".IFS"))))
    file = "./" + file;
  std::string line = Quoted(file);
  for (const std::string& arg : a.Args) line += " " + Quoted(ConsoleTextToRecord(arg));

  std::unique_ptr<TScriptDevices> devices;
  if (!a.Scenario.empty()) {
    devices = std::make_unique<TScriptDevices>(a.Scenario);
    script.SetContext(devices->Channel());
  }
  // Readln reads a line of standard input.
  TVXServices s = Services();
  s.InputQuery = [&run](std::string_view, std::string_view prompt, std::string& value) {
    run.Err << prompt << std::flush;
    std::string in;
    if (!std::getline(std::cin, in)) return false;
    value = ConsoleTextToRecord(in);
    return true;
  };
  TScopedServices scope(std::move(s));
  // What the script says is the command's output; what the host says about the run goes to
  // standard error: its start and end as information, its errors and replaced characters always.
  script.SetMessageCallback([&run](std::string_view m) { run.Out << RecordTextToConsole(std::string(m)) << '\n'; });
  script.SetNoteCallback([&run](TScriptNote note, std::string_view m) {
    const std::string text = RecordTextToConsole(std::string(m));
    switch (note) {
      case TScriptNote::Running:
      case TScriptNote::Finished:
        if (run.Console.Verbosity() != TVerbosity::Quiet) run.Err << text << '\n';
        break;
      case TScriptNote::Failed:
      case TScriptNote::Host:
        run.Err << text << '\n';
        break;
      case TScriptNote::Replaced:
        run.Console.Show(text);
        break;
    }
  });

  if (script.RunCommand(line)) return 0;
  const pas::TPasErrorInfo& e = script.Error();
  if (e.Code == pas::TPasError::FileNotReadable) throw std::runtime_error("script: cannot read " + a.File);
  if (!script.Running() && e.Pos.Line > 0 && e.Code != pas::TPasError::Stopped) {
    // Compile errors give no message of the host: they are shown here, with their place.
    const bool runError = int(e.Code) >= int(pas::TPasError::RangeError);
    if (!runError) {
      // The script's own errors name its file; a unit's name the unit.
      const std::string base = std::filesystem::path(a.File).stem().string();
      std::string where = e.Pos.Unit.empty() || UpperCase(e.Pos.Unit) == UpperCase(base) ? a.File : e.Pos.Unit;
      run.Err << RecordTextToConsole(where) << ":" << e.Pos.Line << ":" << e.Pos.Col << ": "
              << RecordTextToConsole(e.Text) << '\n';
    }
  }
  return 1;
}

}  // namespace

void AddScriptCommands(TCommands& commands) {
  auto args = std::make_shared<TScriptArgs>();
  CLI::App& c = commands.Add("script", "run a script (FILE.IFS) with its arguments, without windows",
                             [args](TCommandRun& run) { return RunScript(*args, run); });
  c.add_option("FILE", args->File, "the script file (.IFS)")->type_name("FILE.IFS");
  c.add_option("ARGS", args->Args, "the script's parameters (ParamStr(1) ...)");
  c.add_option("--sim", args->Scenario, "detect the devices of this simulated network first; they form the script's channel")
      ->type_name("SCENARIO.json");
  c.prefix_command(false);
}

}  // namespace elx
