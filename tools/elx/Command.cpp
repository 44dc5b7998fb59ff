/*
 * Keeps one entry per added command: its CLI11 sub-command, the function that runs it, and its
 * message for a surplus positional argument. After parsing, Chosen and Run find the command by
 * asking each sub-command, in the order they were added, whether it was parsed. Run refuses any
 * left-over argument before calling the function. AddGlobalOptions is applied to the app and to
 * each sub-command.
 */
#include "tools/elx/Command.h"

#include <CLI/CLI.hpp>

namespace elx {

struct TCommands::TEntry {
  CLI::App* Sub = nullptr;
  TCommandFn Run;
  std::string ExtrasMessage;
};

void AddGlobalOptions(CLI::App& app, TGlobalOptions& globals) {
  // A sub-command has a parent, so there the global options are listed apart from the command's
  // own, under "Global options"; on elx itself they are its plain "Options".
  const std::string group = app.get_parent() ? "Global options" : "Options";
  app.add_option("--settings", globals.Settings, "the ini file to use instead of Elutrix.INI (it must exist)")
      ->type_name("FILE")
      ->group(group);
  app.add_option("--appdir", globals.AppDir,
                 "where elx keeps its files (else $ELUTRIX_APPDIR, else ~/.local/share/elutrix)")
      ->type_name("DIR")
      ->group(group);
  app.add_flag("-q,--quiet", globals.Quiet, "errors and warnings only: no progress, no information")->group(group);
  app.add_flag("-v,--verbose", globals.Verbose, "progress of every batch, and the log's lines")->group(group);
}

TCommands::TCommands(CLI::App& app) : FApp(app) {}

TCommands::~TCommands() = default;

CLI::App& TCommands::Add(const std::string& name, const std::string& summary, TCommandFn run,
                         const std::string& extrasMessage) {
  CLI::App* sub = FApp.add_subcommand(name, summary);
  // Left-over arguments are refused by Run, in the command's own words.
  sub->allow_extras();
  sub->group("Commands");
  auto entry = std::make_unique<TEntry>();
  entry->Sub = sub;
  entry->Run = std::move(run);
  entry->ExtrasMessage = extrasMessage;
  FEntries.push_back(std::move(entry));
  return *sub;
}

CLI::App* TCommands::Chosen() const {
  for (const auto& e : FEntries)
    if (e->Sub->parsed()) return e->Sub;
  return nullptr;
}

// The first parsed entry, in the order of adding, is the one run.
int TCommands::Run(TCommandRun& run) const {
  for (const auto& e : FEntries) {
    if (!e->Sub->parsed()) continue;
    // Only the first left-over argument is reported, since it throws. One starting with "-" is
    // always "unexpected argument", because an unknown option is not a positional one too many.
    // For example, "calibrate x.VXC --foo" gives "calibrate: unexpected argument --foo".
    for (const std::string& extra : e->Sub->remaining()) {
      if (extra == "--") continue;  // the separator before arguments that look like options
      const bool option = extra.starts_with("-");
      throw TUsageError(e->Sub->get_name() + ": " +
                        (option || e->ExtrasMessage.empty() ? "unexpected argument " + extra : e->ExtrasMessage));
    }
    return e->Run(run);
  }
  // Reached when no sub-command was parsed.
  throw TUsageError("no command given");
}

}  // namespace elx
