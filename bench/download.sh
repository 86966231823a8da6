#!/usr/bin/env bash
# Benchmarks a large download: "marvolin api GET /bytes/<n> -o FILE" against
# "curl -s -o FILE" of the same URL, from a loopback server that sends the
# bytes as fast as the loopback takes them (bench/http_source.cpp). The two
# take turns in one run; prints the median wall time of each and the ratio
#   wall time marvolin / curl, into a new file         goal 1.05 or less
# and, for information, the same when the file is there already and is
# replaced (marvolin then flushes the new file to disk before it takes the
# old one's place). Every run starts with the target removed (or kept) and
# the disk flushed, untimed, so that no run pays for the one before. Exits 1
# when the goal is missed.
#
#   bench/download.sh                    1 GiB, 5 runs each
#   SIZE_MIB=256 RUNS=9 bench/download.sh
#   BENCH_DIR=/some/disk bench/download.sh    write there (default: a temporary folder)
#
# Uses the optimised build in build/release (built here when needed).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
size_mib="${SIZE_MIB:-1024}"
runs="${RUNS:-5}"

bench_need curl:curl c++:g++ python3:python3
bench_build

bench_workdir
target_dir="${BENCH_DIR:-$work}"
mkdir -p "$target_dir"

mkdir -p "$work/www"
bench_source "$work" "$work/www"
bench_settings "$work/config"
export MARVOLIN_BASE_URL="$source_url"

bytes=$((size_mib * 1024 * 1024))
path="/bytes/$bytes"
ours="$target_dir/marvolin.out"
theirs="$target_dir/curl.out"

# The file marvolin writes is the one curl writes.
"$marvolin" api GET "$path" -o "$ours" >/dev/null
curl -s -o "$theirs" "$source_url$path"
cmp -s "$ours" "$theirs" || { echo "bench: the downloads differ" >&2; exit 1; }

q_ours="$(printf %q "$ours")"
q_theirs="$(printf %q "$theirs")"
run_row() { # run_row PREP-OURS PREP-THEIRS: measure.py's output
  python3 "$bench_root/bench/measure.py" "$runs" \
    "marvolin=$1;;$(printf %q "$marvolin") api GET $path -o $q_ours" \
    "curl=$2;;curl -s -o $q_theirs $source_url$path"
}
rm -f "$ours" "$theirs"
run_row "rm -f $q_ours; sync" "rm -f $q_theirs; sync" >"$work/new.json"
run_row "sync" "sync" >"$work/replace.json"
rm -f "$ours" "$theirs"

python3 - "$work/new.json" "$work/replace.json" "$size_mib" "$runs" \
  "$(stat -f -c %T "$target_dir")" <<'PY'
import json, sys

def rows(path):
    return {r["name"]: r for r in map(json.loads, open(path))}

new, replace = rows(sys.argv[1]), rows(sys.argv[2])
size, runs, fs = sys.argv[3], sys.argv[4], sys.argv[5]
print(f"download of {size} MiB from loopback into a {fs} folder, {runs} runs each, medians")
print(f"  {'':28} {'marvolin':>10} {'curl':>10}  ratio")
ratios = {}
for label, r in (("new file", new), ("replacing a file", replace)):
    m, c = r["marvolin"]["median"], r["curl"]["median"]
    ratios[label] = m / c
    print(f"  {label:28} {m:8.3f} s {c:8.3f} s  {m / c:5.2f}")
ok = ratios["new file"] <= 1.05
print(f"download wall time marvolin / curl, new file: {ratios['new file']:.2f}  (goal 1.05)"
      f"  {'ok' if ok else 'MISS'}")
print(f"download wall time marvolin / curl, replacing a file: {ratios['replacing a file']:.2f}"
      "  (information: marvolin flushes it to disk first)")
sys.exit(0 if ok else 1)
PY
