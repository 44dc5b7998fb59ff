#include "tools/elx/Elx.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <ostream>

#include "app/Settings.h"
#include "core/Services.h"
#include "core/VXFObj.h"
#include "records/Register.h"
#include "records/foreign/Definitions.h"
#include "tools/elx/AppDir.h"
#include "tools/elx/Calibrate.h"
#include "tools/elx/Command.h"
#include "tools/elx/ConsoleOperator.h"
#include "tools/elx/Devices.h"
#include "tools/elx/Script.h"
#include "tools/elx/Fields.h"
#include "tools/elx/ForeignFiles.h"
#include "tools/elx/Integrate.h"
#include "tools/elx/Method.h"
#include "tools/elx/RecordFiles.h"
#include "tools/elx/Report.h"

namespace elx {

namespace {

// Every command needs its positional arguments: the usage lines show them without brackets,
// and without the type of their values.
class TElxFormatter : public CLI::Formatter {
 public:
  TElxFormatter() {
    label("Usage", "usage");
    label("SUBCOMMAND", "COMMAND");
  }
  std::string make_option_usage(const CLI::Option* opt) const override {
    return opt->get_name() + (opt->get_expected_max() > 1 ? "..." : "");
  }
  std::string make_option_opts(const CLI::Option* opt) const override {
    if (opt->get_positional()) return opt->get_expected_max() > 1 ? " ..." : "";
    return CLI::Formatter::make_option_opts(opt);
  }
};

// Reads the settings the record files depend on from the settings file.
void LoadEnvironmentSettings() {
  TVXObjSettings& s = Services().Settings;
  int32_t version = s.FileVersion;
  uint8_t userMode = s.UserMode, debug = s.DebugLogging;
  TIniFile ini(SystemIniFileName());
  ReadWriteSetting(&ini, kSettingRead, "Environment", {'l', &version, "VXObjFileVersion"});
  ReadWriteSetting(&ini, kSettingRead, "Environment", {'b', &userMode, "UserMode"});
  ReadWriteSetting(&ini, kSettingRead, "Environment", {'b', &debug, "DebugLogging"});
  s.FileVersion = version;
  s.UserMode = userMode != 0;
  s.DebugLogging = debug != 0;
}

// The option of `app` that `e` says is missing its value ("--sim: 1 required TEXT missing").
std::string OptionWithoutValue(const CLI::App& app, const CLI::ParseError& e) {
  if (!dynamic_cast<const CLI::ArgumentMismatch*>(&e)) return {};
  const std::string what = e.what();
  for (const CLI::Option* o : app.get_options()) {
    for (const std::string& n : o->get_lnames())
      if (what.starts_with("--" + n + ":")) return "--" + n;
    for (const std::string& n : o->get_snames())
      if (what.starts_with("-" + n + ":")) return "-" + n;
  }
  return {};
}

// The words of a command line that CLI11 could not read, as elx says them: an option without
// its value is an argument that was not expected there.
std::string ParseErrorMessage(const CLI::App& app, const CLI::App* command, const CLI::ParseError& e) {
  if (command) {
    if (std::string o = OptionWithoutValue(*command, e); !o.empty())
      return command->get_name() + ": unexpected argument " + o;
    return command->get_name() + ": " + e.what();
  }
  if (std::string o = OptionWithoutValue(app, e); !o.empty()) return "unknown option " + o;
  return e.what();
}

// After a usage error: how the command (or elx) is called, and where to read more.
std::string UsageHint(const TElxFormatter& f, const CLI::App& app, const CLI::App* command) {
  if (command)
    return f.make_usage(command, "elx " + command->get_name()) + "run \"elx " + command->get_name() +
           " --help\" for its options\n";
  return f.make_usage(&app, "elx") + "run \"elx --help\" for the commands\n";
}

// The settings file given on the command line must be there: a run with other settings than
// the ones asked for would pass for what it is not.
void CheckSettingsFile(const std::string& file) {
  if (file.empty()) return;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) throw std::runtime_error("settings file not found: " + file);
  if (!std::filesystem::is_regular_file(file, ec)) throw std::runtime_error("settings file is not a file: " + file);
}

// The application directory of the run, made when missing (a directory that cannot be made
// fails the first write into it, naming the file).
void UseAppDir(const std::string& option) {
  const std::string dir = ElxAppDir(option);
  std::error_code ec;
  if (std::filesystem::exists(dir, ec) && !std::filesystem::is_directory(dir, ec))
    throw std::runtime_error("the application directory is not a directory: " + dir);
  std::filesystem::create_directories(dir, ec);
  SetAppDir(dir);
  SetForeignDefinitionsFolder(dir);
}

TVerbosity ChosenVerbosity(const TGlobalOptions& g) {
  if (g.Quiet && g.Verbose) throw TUsageError("-q and -v exclude each other");
  return g.Quiet ? TVerbosity::Quiet : g.Verbose ? TVerbosity::Verbose : TVerbosity::Normal;
}

}  // namespace

int ElxMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Messages, questions and error log lines of the run reach standard error; the services are
  // restored when the run ends.
  TConsoleOperator console(err);
  TScopedServices services(console.Services(Services()));

  CLI::App app("elx: the chromatography data station's record files, chromatograms, calibrations and\n"
               "instrument network from the command line.",
               "elx");
  auto formatter = std::make_shared<TElxFormatter>();
  app.formatter(formatter);
  // Words that are no option of elx and no command are reported in elx's own words.
  app.allow_extras();
  TGlobalOptions globals;
  AddGlobalOptions(app, globals);
  app.set_version_flag("--version", std::string("elx (Elutrix) ") + ELX_VERSION, "print the version and exit");

  TCommands commands(app);
  AddRecordFileCommands(commands);
  AddForeignCommands(commands);
  AddFieldCommands(commands);
  AddIntegrateCommands(commands);
  AddCalibrateCommands(commands);
  AddMethodCommands(commands);
  AddReportCommands(commands);
  AddDeviceCommands(commands);
  AddScriptCommands(commands);
  // After the commands' own options, listed after them; and after the commands, which would
  // take the footer over as their own.
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) AddGlobalOptions(*command, globals);
  app.footer("Run \"elx COMMAND --help\" for the arguments and options of a command.");

  try {
    try {
      std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 reads from the back
      app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
      out << app.help();
      return 0;
    } catch (const CLI::CallForAllHelp&) {
      out << app.help("", CLI::AppFormatMode::All);
      return 0;
    } catch (const CLI::CallForVersion& e) {
      out << e.what() << '\n';
      return 0;
    } catch (const CLI::ParseError& e) {
      throw TUsageError(ParseErrorMessage(app, commands.Chosen(), e));
    }
    for (const std::string& word : app.remaining())
      throw TUsageError((word.starts_with("-") ? "unknown option " : "unknown command ") + word);
    if (!commands.Chosen()) throw TUsageError("no command given");

    console.SetVerbosity(ChosenVerbosity(globals));
    CheckSettingsFile(globals.Settings);
    UseAppDir(globals.AppDir);
    RegisterRecordTypes();
    SetSystemIniFileName(globals.Settings);
    LoadEnvironmentSettings();

    TCommandRun run{out, err, console, &err == &std::cerr && isatty(STDERR_FILENO) == 1};
    // The export/import definitions are loaded on first use; they are released (and saved when
    // they were made or changed) while the run's messages still reach standard error.
    struct TReleaseDefinitions {
      ~TReleaseDefinitions() { ReleaseForeignDefinitions(); }
    } release;
    return commands.Run(run);
  } catch (const TUsageError& e) {
    err << "elx: " << e.what() << '\n' << UsageHint(*formatter, app, commands.Chosen());
    return 2;
  } catch (const std::exception& e) {
    console.Show(e.what());
    return 1;
  }
}

}  // namespace elx
