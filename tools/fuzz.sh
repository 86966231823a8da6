#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (CMake preset "fuzz", clang with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs each of them: once
# over every seed input in fuzz/corpus/<target>/, then on new inputs for a few
# seconds. Exits 1 when any target fails.
#   tools/fuzz.sh [SECONDS] [TARGET...]   SECONDS of new inputs per target (5)
#
# New inputs that reach new code are kept in build/fuzz/runs/<target>/corpus/
# and fuzzed again by later runs. An input that fails is written to
# build/fuzz/runs/<target>/crashes/ and the script names it; copy every such
# input into fuzz/corpus/<target>/ (under a name that says what it holds) and
# commit it, so that every later run tries it again, also after the fault is
# fixed. Replay one input with: build/fuzz/fuzz/fuzz_<target> FILE
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"

seconds="${1:-5}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
  echo "usage: tools/fuzz.sh [SECONDS] [TARGET...]" >&2
  exit 2
fi
shift $(($# > 0 ? 1 : 0))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/fuzz_*.cpp; do
    name="${source#fuzz/fuzz_}"
    targets+=("${name%.cpp}")
  done
fi

"$here/scripts/deps.sh" fuzz || exit 1
echo "== fuzz: build"
if ! { cmake --preset fuzz >/dev/null && cmake --build --preset fuzz; }; then
  echo "== fuzz: build failed"
  exit 1
fi

# The lines of a libFuzzer log that say which input failed and how.
summary() {
  {
    grep -E '^Running: ' "$1" | tail -n 1
    grep -E 'invariant violated|ERROR: |SUMMARY: |Test unit written to' "$1"
  } | sed 's/^/   /'
}

failed=()
for target in "${targets[@]}"; do
  fuzzer="build/fuzz/fuzz/fuzz_$target"
  seeds="fuzz/corpus/$target"
  runs="build/fuzz/runs/$target"
  if [ ! -x "$fuzzer" ]; then
    echo "== fuzz: $target: no such target ($fuzzer)"
    failed+=("$target")
    continue
  fi
  mkdir -p "$runs/corpus" "$runs/crashes" "$seeds"
  # Inputs that take long to run (the deep ones) are mutated less often.
  options=(-timeout=10 -rss_limit_mb=2048 -entropic_scale_per_exec_time=1
    -artifact_prefix="$runs/crashes/")
  # New inputs stay short, which keeps the runs fast; JSON texts (the targets
  # without a dictionary of their own) may be as long as the release feed's
  # read limit and a little more, so that the deep seed inputs (objects need
  # 4 bytes a level to nest to maxJSONDepth) and what the fuzzer makes of
  # them fit, and a feed can pass that limit.
  dictionary="fuzz/$target.dict"
  maxLength=4096
  if [ ! -f "$dictionary" ]; then
    dictionary=fuzz/json.dict
    maxLength=$((0x10000 + 4096))
  fi

  # Every seed input once, each by name, so that a failing one is named.
  seedFiles=("$seeds"/*)
  if [ -e "${seedFiles[0]}" ] && ! "$fuzzer" "${options[@]}" "${seedFiles[@]}" >"$runs/seeds.log" 2>&1; then
    echo "== fuzz: $target: a seed input fails (full log: $runs/seeds.log)"
    summary "$runs/seeds.log"
    failed+=("$target")
    continue
  fi

  if "$fuzzer" "${options[@]}" -dict="$dictionary" -max_len="$maxLength" -max_total_time="$seconds" -print_final_stats=1 \
    "$runs/corpus" "$seeds" >"$runs/fuzz.log" 2>&1; then
    echo "== fuzz: $target: $(grep -E '^stat::number_of_executed_units' "$runs/fuzz.log" |
      awk '{print $2}') inputs in ${seconds}s, no failure"
  else
    echo "== fuzz: $target: FAILED (full log: $runs/fuzz.log)"
    summary "$runs/fuzz.log"
    echo "   keep the input libFuzzer wrote (above) in $seeds/"
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "== fuzz: ${#failed[@]} of ${#targets[@]} targets failed: ${failed[*]}"
  exit 1
fi
echo "== fuzz: all ${#targets[@]} targets passed"
