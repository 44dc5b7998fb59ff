// Script texts from files through the script engine: compile any input and, when it compiles,
// run it with a hook that stops the run after about 10000 statements. Every failure must be a
// clean error with a code and a text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/pascal/Pascal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace elx::pas;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  TPasEngine engine;
  std::string out;
  engine.AddFunction("procedure Writeln(s: string)", [&](TPasCall& c) {
    if (out.size() < 4096) out += c.Str(0);
  });
  engine.AddFunction("function ImportTest(S1:string;s2:Longint;s3:Byte;s4:Word;var s5:string):string;", [](TPasCall& c) {
    std::string joined = c.Str(0) + " " + std::to_string(c.Int(1)) + " - OK!";
    c.SetStr(4, joined + " - OK2!");
    c.ResultStr(joined);
  });
  engine.AddFunction("procedure Boom(s: string)", [](TPasCall& c) { c.Fail(c.Str(0)); });
  engine.AddVariable("MyStringList", "TIfStringList");
  engine.AddVariable("Demo", "string");
  // a unit named U<text> is the input itself after "U": units using units, cycles, errors
  engine.SetUnitResolver([&](std::string_view name) {
    TPasUnitSource src;
    if (name.size() > 1 && (name[0] == 'u' || name[0] == 'U')) {
      src.Found = true;
      src.Text = std::string(text);
    }
    return src;
  });
  engine.SetMaxCallDepth(200);
  if (!engine.Compile(text, "fuzz")) {
    if (!engine.Error().Failed() || engine.Error().Text.empty()) std::abort();
    return 0;
  }
  int calls = 0;
  engine.SetStatementHook([&] {
    if (++calls >= 10) engine.Stop();
  }, 1000);
  if (!engine.Run()) {
    if (!engine.Error().Failed() || engine.Error().Text.empty()) std::abort();
  }
  if (engine.Running()) std::abort();
  engine.CallProcedure("test");
  engine.Cleanup();
  return 0;
}
