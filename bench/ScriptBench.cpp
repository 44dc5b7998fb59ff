// The script engine side by side with Lua 5.4 on the same algorithms (bench/scripts/NAME.pas and
// NAME.lua). Each script prints one checksum line; before timing, a benchmark runs both scripts
// of its case once and skips with an error unless the two outputs are the same.
//
// What is timed: only running. The Pascal text is compiled once (TPasEngine::Compile) and
// TPasEngine::Run is timed; the Lua text is loaded once (luaL_loadbufferx) and a lua_pcall of a
// copy of the loaded chunk is timed. Lua's garbage collector runs inside the timed part, as it
// would in a host. The engine runs with a statement hook every 1024 statements, as the script
// host installs one; Lua runs without a hook.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "platform/pascal/Pascal.h"

namespace {

// The cases: each names NAME.pas and NAME.lua in the scripts folder.
constexpr const char* kCases[] = {"intloops", "floatloops", "strings", "chars", "fib", "sort"};

bool ReadScript(const std::string& file, std::string& text) {
  std::ifstream in(std::string(ELX_SCRIPT_BENCH_DIR) + "/" + file, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  return true;
}

// ---- the engine ---------------------------------------------------------------------------

class TPascalRunner {
 public:
  // Compiles NAME.pas; false with Error() set when the file is missing or does not compile.
  bool Load(const std::string& name) {
    std::string text;
    if (!ReadScript(name + ".pas", text)) return Fail("cannot read " + name + ".pas");
    FEngine.AddFunction("procedure Writeln(s: string)", [this](elx::pas::TPasCall& c) {
      FOutput += c.Str(0);
      FOutput += '\n';
    });
    FEngine.SetStatementHook([] {}, 1024);
    if (!FEngine.Compile(text, name)) return Fail(name + ".pas: " + FEngine.Error().Text + " at " + FEngine.Error().PositionText());
    return true;
  }
  bool Run() {
    FOutput.clear();
    if (!FEngine.Run()) return Fail("run: " + FEngine.Error().Text + " at " + FEngine.Error().PositionText());
    return true;
  }
  const std::string& Output() const { return FOutput; }
  const std::string& Error() const { return FError; }

 private:
  bool Fail(std::string text) {
    FError = std::move(text);
    return false;
  }
  elx::pas::TPasEngine FEngine;
  std::string FOutput;
  std::string FError;
};

// ---- Lua ----------------------------------------------------------------------------------

struct TLuaClose {
  void operator()(lua_State* L) const { lua_close(L); }
};

class TLuaRunner {
 public:
  // Loads NAME.lua into a fresh state whose `print` appends to Output(); the loaded chunk stays
  // on the stack. False with Error() set when the file is missing or does not load.
  bool Load(const std::string& name) {
    std::string text;
    if (!ReadScript(name + ".lua", text)) return Fail("cannot read " + name + ".lua");
    FState.reset(luaL_newstate());
    if (!FState) return Fail("no Lua state");
    lua_State* L = FState.get();
    luaL_openlibs(L);
    lua_pushlightuserdata(L, &FOutput);
    lua_pushcclosure(L, &TLuaRunner::Print, 1);
    lua_setglobal(L, "print");
    const std::string chunk = "@" + name + ".lua";
    if (luaL_loadbufferx(L, text.data(), text.size(), chunk.c_str(), "t") != LUA_OK) return Fail(PopError());
    return true;
  }
  bool Run() {
    FOutput.clear();
    lua_State* L = FState.get();
    lua_pushvalue(L, -1);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) return Fail("run: " + PopError());
    return true;
  }
  const std::string& Output() const { return FOutput; }
  const std::string& Error() const { return FError; }

 private:
  // print(...): the arguments as text separated by tabs, then a line end.
  static int Print(lua_State* L) {
    auto* out = static_cast<std::string*>(lua_touserdata(L, lua_upvalueindex(1)));
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
      size_t len = 0;
      const char* s = luaL_tolstring(L, i, &len);
      if (i > 1) *out += '\t';
      out->append(s, len);
      lua_pop(L, 1);
    }
    *out += '\n';
    return 0;
  }
  std::string PopError() {
    lua_State* L = FState.get();
    const char* s = lua_tostring(L, -1);
    std::string text = s ? s : "(error object is not a string)";
    lua_pop(L, 1);
    return text;
  }
  bool Fail(std::string text) {
    FError = std::move(text);
    return false;
  }
  std::unique_ptr<lua_State, TLuaClose> FState;
  std::string FOutput;
  std::string FError;
};

// ---- checksums ----------------------------------------------------------------------------

// Output of one untimed run of each script of a case; empty Error when both ran and agree.
struct TCaseCheck {
  std::string Pascal, Lua, Error;
};

// Output without its last line end, for messages and labels.
std::string Shown(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

template <class TRunner>
std::string RunOnce(const std::string& name, std::string& output) {
  TRunner runner;
  if (!runner.Load(name) || !runner.Run()) return runner.Error();
  output = runner.Output();
  return {};
}

// Both scripts of a case, once per process (the Pascal and the Lua benchmark share it).
const TCaseCheck& CheckCase(const std::string& name) {
  static std::map<std::string, TCaseCheck> checked;
  auto found = checked.find(name);
  if (found != checked.end()) return found->second;
  TCaseCheck c;
  c.Error = RunOnce<TPascalRunner>(name, c.Pascal);
  if (c.Error.empty()) c.Error = RunOnce<TLuaRunner>(name, c.Lua);
  if (c.Error.empty() && c.Pascal != c.Lua)
    c.Error = "checksums differ: engine '" + Shown(c.Pascal) + "', Lua '" + Shown(c.Lua) + "'";
  if (c.Error.empty() && c.Pascal.empty()) c.Error = "the scripts printed nothing";
  return checked.emplace(name, std::move(c)).first->second;
}

// ---- benchmarks ---------------------------------------------------------------------------

template <class TRunner>
void BM_Script(benchmark::State& state, const std::string& name) {
  const TCaseCheck& check = CheckCase(name);
  if (!check.Error.empty()) {
    state.SkipWithError(check.Error.c_str());
    return;
  }
  TRunner runner;
  if (!runner.Load(name)) {
    state.SkipWithError(runner.Error().c_str());
    return;
  }
  for (auto _ : state) {
    if (!runner.Run()) {
      state.SkipWithError(runner.Error().c_str());
      return;
    }
  }
  // The timed runs must still print what the checked run printed.
  if (runner.Output() != check.Pascal) {
    state.SkipWithError(("timed run printed '" + Shown(runner.Output()) + "'").c_str());
    return;
  }
  state.SetLabel(Shown(check.Pascal));
}

}  // namespace

int main(int argc, char** argv) {
  for (const char* name : kCases) {
    const std::string n = name;
    benchmark::RegisterBenchmark(("Pascal/" + n).c_str(), [n](benchmark::State& s) { BM_Script<TPascalRunner>(s, n); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Lua/" + n).c_str(), [n](benchmark::State& s) { BM_Script<TLuaRunner>(s, n); })
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
