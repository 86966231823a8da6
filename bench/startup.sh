#!/usr/bin/env bash
# Benchmarks how fast "marvolin version" starts and ends, side by side with a
# static C++ "hello world" built here, in one run of hyperfine (many runs of
# each, without a shell in between). Prints both median times and the ratio
#   marvolin version / static hello world    goal 2.5 or less
# and exits 1 when the goal is missed. "marvolin help" and "marvolin config
# show" are timed too, for information.
#
#   bench/startup.sh             1000 runs each
#   RUNS=300 bench/startup.sh
#
# Uses the optimised build in build/release (built here when needed); never
# measure a Debug or sanitizer build. scripts/deps.sh bench installs hyperfine.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
runs="${RUNS:-1000}"

bench_need hyperfine:hyperfine c++:g++ python3:python3
bench_build

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat >"$work/hello.cpp" <<'CPP'
#include <iostream>
int main() { std::cout << "hello world\n"; }
CPP
c++ -O2 -static -o "$work/hello" "$work/hello.cpp"

bench_settings "$work/config"
unset MARVOLIN_API_KEY

hyperfine -N --style basic --warmup 50 --runs "$runs" --export-json "$work/times.json" \
  -n hello "$work/hello" \
  -n version "$marvolin version" \
  -n help "$marvolin help" \
  -n "config show" "$marvolin config show" >"$work/hyperfine.txt" 2>&1 ||
  { cat "$work/hyperfine.txt" >&2; exit 1; }

python3 - "$work/times.json" <<'PY'
import json, sys

results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
hello = results["hello"]["median"]
print(f"{'command':<22} {'median':>9} {'stddev':>9}  ratio to hello")
for name, r in results.items():
    print(f"{name:<22} {r['median'] * 1e3:7.3f} ms {r['stddev'] * 1e3:6.3f} ms  {r['median'] / hello:5.2f}")
ratio = results["version"]["median"] / hello
print(f"marvolin version / static hello world: {ratio:.2f}  (goal 2.5)")
sys.exit(0 if ratio <= 2.5 else 1)
PY
