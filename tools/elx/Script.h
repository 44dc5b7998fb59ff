#pragma once
// The script command of elx: runs an operator's script headless.
namespace elx {

class TCommands;

// script FILE.IFS [ARGS...] [--sim SCENARIO.json]: the script runs with the command line made
// of its file and arguments (quoted where they hold blanks); the script's messages go to standard
// output; the host's notes ("Script is running.", "Script finished, no errors.", a run error) and
// a compile error with its position to standard error. With --sim the devices of the
// scenario are detected first and the network channel holding them is the script's channel.
void AddScriptCommands(TCommands& commands);

}  // namespace elx
