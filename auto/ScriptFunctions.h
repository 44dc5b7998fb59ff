#pragma once
// The functions the script host offers every script (unit SYSTEM): messages and input, the
// command line, records and their users' properties by path, device properties by alias in the
// context channel, the active objects and program downloads.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/pascal/Pascal.h"

namespace elx {

class TChannel;
class TVXObj;

// What the functions need from their host.
struct TScriptFunctionsContext {
  std::function<void(std::string_view)> Message;  // the host's message output
  std::function<void(std::string_view)> Output;   // what the script writes (Writeln); Message when not given
  std::function<std::string()> CommandLine;        // the current run's command line
  std::function<TChannel*()> Channel;              // the context channel (null: none)
  std::function<int64_t(int64_t)> Random;          // 0..n-1
};

void RegisterScriptFunctions(pas::TPasEngine& engine, TScriptFunctionsContext ctx);

// Reads and writes a property of a record or of one of its users as text (what ObjGetStr and
// ObjSetStr do); failures go to `message` and give false.
bool ScriptGetProp(std::string_view objPath, std::string_view propName, std::string& value,
                   const std::function<void(std::string_view)>& message);
bool ScriptSetProp(std::string_view objPath, std::string_view propName, std::string_view value,
                   const std::function<void(std::string_view)>& message);

}  // namespace elx
