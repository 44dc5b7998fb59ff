// The script engine on loop-heavy scripts (bench/scripts/*.pas): compile once, time Run().
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/pascal/Pascal.h"

namespace {

// A file that cannot be opened yields an empty string, which then fails or runs as Compile
// decides.
std::string ReadScript(const std::string& name) {
  std::ifstream in(std::string(ELX_PASCAL_SCRIPTS) + "/" + name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Compiling happens once, before the timed loop, so each iteration times only Run() of the same
// compiled program. Writeln keeps only its last argument, which becomes the benchmark's label.
void RunScript(benchmark::State& state, const char* file) {
  using namespace elx::pas;
  TPasEngine engine;
  std::string out;
  engine.AddFunction("procedure Writeln(s: string)", [&](TPasCall& c) { out = c.Str(0); });
  // An empty hook is installed so the timings include the engine's hook calls.
  engine.SetStatementHook([] {}, 1024);
  if (!engine.Compile(ReadScript(file), file)) {
    state.SkipWithError(engine.Error().Text.c_str());
    return;
  }
  for (auto _ : state) {
    // A failing run ends the benchmark with the engine's error text.
    if (!engine.Run()) {
      state.SkipWithError(engine.Error().Text.c_str());
      return;
    }
  }
  state.SetLabel(out);
}

void BM_Loops(benchmark::State& s) { RunScript(s, "loops.pas"); }
void BM_Strings(benchmark::State& s) { RunScript(s, "strings.pas"); }
void BM_Fib(benchmark::State& s) { RunScript(s, "fib.pas"); }
void BM_Sort(benchmark::State& s) { RunScript(s, "sort.pas"); }

}  // namespace

BENCHMARK(BM_Loops)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Strings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
