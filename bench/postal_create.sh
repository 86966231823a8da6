#!/usr/bin/env bash
# Benchmarks "marvolin postal create" with one large PDF against curl posting
# the same request body, prebuilt in a file that curl streams from disk
# (--upload-file with POST: --data-binary cannot hold a body over 1 GiB), to
# the same loopback sink, the two taking turns in one run. For each document size prints the median wall time and
# the peak memory (maximum resident set size, /usr/bin/time's %M) of each, and
#   wall time   marvolin / curl    goal 1.0 or less
#   peak memory marvolin           goal 16 MiB or less, whatever the size
# marvolin reads and encodes the document while it sends it. Exits 1 when a
# goal is missed.
#
#   bench/postal_create.sh                    64 MiB and 1 GiB documents, 5 runs each
#   SIZES_MIB="16 256" RUNS=9 bench/postal_create.sh
#
# Needs about 2.5 times the largest size free in the temporary folder. Uses
# the optimised build in build/release (built here when needed); never
# measure a Debug or sanitizer build.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
sizes_mib="${SIZES_MIB:-64 1024}"
runs="${RUNS:-5}"

bench_need curl:curl c++:g++ python3:python3 /usr/bin/time:time
bench_build

work="$(mktemp -d)"
sink_pid=""
cleanup() {
  [ -n "$sink_pid" ] && kill "$sink_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

c++ -O2 -std=c++20 -o "$work/http_sink" "$bench_root/bench/http_sink.cpp"
"$work/http_sink" "$work/port" "$work/body.json" &
sink_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port="$(cat "$work/port")"
base="http://127.0.0.1:$port"
bench_settings "$work/config"

# Runs a command once under /usr/bin/time, its output discarded; prints
# "<microseconds> <max RSS KiB>".
measure() {
  local start end
  start="$(date +%s%N)"
  /usr/bin/time -f %M -o "$work/time.txt" "$@" >/dev/null
  end="$(date +%s%N)"
  echo "$(((end - start) / 1000)) $(tail -n 1 "$work/time.txt")"
}

status=0
for size_mib in $sizes_mib; do
  head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$work/document.pdf"
  marvolin_run=("$marvolin" postal create --file "$work/document.pdf")
  curl_run=(curl -sS -o /dev/null -X POST -H 'Content-Type: application/json' -H 'Expect:'
    --upload-file "$work/body.json" "$base/api/v2/postal")

  # The body curl sends is the one marvolin sends.
  "${marvolin_run[@]}" --base-url "$base/save" >/dev/null
  body_bytes="$(stat -c %s "$work/body.json")"

  : >"$work/marvolin.txt"
  : >"$work/curl.txt"
  for _ in $(seq "$runs"); do
    measure "${marvolin_run[@]}" --base-url "$base/api/v2" >>"$work/marvolin.txt"
    measure "${curl_run[@]}" >>"$work/curl.txt"
  done

  python3 - "$work/marvolin.txt" "$work/curl.txt" "$body_bytes" "$size_mib" "$runs" <<'PY' || status=1
import statistics, sys

def read(path):
    rows = [line.split() for line in open(path) if line.strip()]
    return [int(r[0]) / 1e6 for r in rows], [int(r[1]) * 1024 for r in rows]

m_wall, m_rss = read(sys.argv[1])
c_wall, c_rss = read(sys.argv[2])
body, size_mib, runs = int(sys.argv[3]), sys.argv[4], sys.argv[5]
mib = 1024 * 1024
mw, cw = statistics.median(m_wall), statistics.median(c_wall)
mr, cr = max(m_rss), max(c_rss)
print(f"document {size_mib} MiB, request body {body / mib:.1f} MiB, {runs} runs each (median wall time, highest peak memory)")
print(f"  marvolin  {mw:7.3f} s  {mr / mib:7.1f} MiB")
print(f"  curl      {cw:7.3f} s  {cr / mib:7.1f} MiB")
wall_ratio = mw / cw
print(f"  wall time   marvolin / curl: {wall_ratio:.2f}  (goal 1.0)")
print(f"  peak memory marvolin:        {mr / mib:.1f} MiB  (goal 16 MiB)")
sys.exit(0 if wall_ratio <= 1.0 and mr <= 16 * mib else 1)
PY
  rm -f "$work/document.pdf" "$work/body.json"
done
exit "$status"
