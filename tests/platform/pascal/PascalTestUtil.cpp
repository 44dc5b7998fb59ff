/*
 * Registers a Writeln that appends each printed line to Output, then Run compiles the script, runs
 * it only when compiling succeeded, and gathers the output and the engine's error into one result.
 */
#include "tests/platform/pascal/PascalTestUtil.h"

namespace elx::pas::test {

TScriptRunner::TScriptRunner() {
  Engine.AddFunction("procedure Writeln(s: string)", [this](TPasCall& c) { Output += c.Str(0) + "\n"; });
}

TScriptResult TScriptRunner::Run(const std::string& source) {
  TScriptResult res;
  Output.clear();
  res.Compiled = Engine.Compile(source);
  if (res.Compiled) res.Ran = Engine.Run();
  res.Output = Output;
  res.Error = Engine.Error();
  return res;
}

std::string Describe(const TPasErrorInfo& e) {
  return std::to_string(static_cast<int>(e.Code)) + " " + e.Pos.Unit + "/" + e.Pos.Routine + " " + e.PositionText() + " " + e.Text;
}

}  // namespace elx::pas::test
