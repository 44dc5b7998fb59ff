#!/usr/bin/env bash
# Builds bench_script and prints, per script, the engine's time, Lua's time and their ratio.
# Arguments go to the benchmark program (for example --benchmark_filter=fib or
# --benchmark_repetitions=3; with repetitions the medians are shown).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
elx_install_deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target bench_script >&2
out="$(mktemp --suffix=.json)"
trap 'rm -f "$out"' EXIT
build/bench/bench_script --benchmark_out="$out" --benchmark_out_format=json "$@" >&2
/usr/bin/python3 - "$out" <<'PY'
import json, sys

with open(sys.argv[1]) as f:
    runs = json.load(f)["benchmarks"]
to_ms = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
times, errors, order = {}, {}, []
repeated = any(r.get("run_type") == "aggregate" for r in runs)
for r in runs:
    if repeated and r.get("aggregate_name") != "median":
        continue
    engine, _, script = r.get("run_name", r["name"]).partition("/")
    if script not in order:
        order.append(script)
    if r.get("error_occurred"):
        errors[script] = r.get("error_message", "error")
        continue
    times[(engine, script)] = r["cpu_time"] * to_ms[r.get("time_unit", "ns")]

print(f"{'script':<12} | {'engine ms':>10} | {'Lua ms':>10} | {'ratio':>6}")
print(f"{'-' * 12}-|-{'-' * 10}-|-{'-' * 10}-|-{'-' * 6}")
failed = False
for s in order:
    if s in errors or ("Pascal", s) not in times or ("Lua", s) not in times:
        print(f"{s:<12} | {'':>10} | {'':>10} | {'':>6}  {errors.get(s, 'not run')}")
        failed = failed or s in errors
        continue
    p, l = times[("Pascal", s)], times[("Lua", s)]
    print(f"{s:<12} | {p:>10.2f} | {l:>10.2f} | {p / l:>6.2f}")
print("CPU time per run (the benchmarks are single-threaded; CPU time is steadier than wall time")
print("on a shared machine); ratio = engine time / Lua time, above 1: the engine is slower")
sys.exit(1 if failed else 0)
PY
