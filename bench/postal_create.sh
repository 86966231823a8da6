#!/usr/bin/env bash
# Benchmarks "marvolin postal create" with one large PDF against curl posting
# the same request body, prebuilt in a file, to the same loopback sink, taking
# turns in one run (bench/measure.py: medians of several runs). The
# reference is "curl --data-binary @body.json", which reads the body into
# memory first; it cannot hold a body of 1 GiB or more, so for those the
# reference is "curl --upload-file body.json" (POST), which streams it from
# disk and is measured for every size, for information. For each document
# size prints the median wall time and the peak memory (maximum resident set
# size) of each, and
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

bench_workdir

c++ -O2 -std=c++20 -o "$work/http_sink" "$bench_root/bench/http_sink.cpp"
"$work/http_sink" "$work/port" "$work/body.json" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port="$(cat "$work/port")"
base="http://127.0.0.1:$port"
bench_settings "$work/config"

status=0
for size_mib in $sizes_mib; do
  head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$work/document.pdf"

  # The body curl sends is the one marvolin sends.
  "$marvolin" postal create --file "$work/document.pdf" --base-url "$base/save" >/dev/null
  mv "$work/body.json" "$work/request.json"
  body_bytes="$(stat -c %s "$work/request.json")"

  curl_post="curl -sS -o /dev/null -X POST -H 'Content-Type: application/json' -H 'Expect:' $base/api/v2/postal"
  commands=("marvolin=$(printf %q "$marvolin") postal create --file $work/document.pdf --base-url $base/api/v2"
    "upload=$curl_post --upload-file $work/request.json")
  if [ "$body_bytes" -lt $((1024 * 1024 * 1024)) ]; then
    commands+=("data=$curl_post --data-binary @$work/request.json")
  fi
  python3 "$bench_root/bench/measure.py" "$runs" "${commands[@]}" >"$work/times.json"

  python3 - "$work/times.json" "$body_bytes" "$size_mib" "$runs" <<'PY' || status=1
import json, sys

r = {row["name"]: row for row in map(json.loads, open(sys.argv[1]))}
body, size_mib, runs = int(sys.argv[2]), sys.argv[3], sys.argv[4]
mib = 1024 * 1024
print(f"document {size_mib} MiB, request body {body / mib:.1f} MiB, {runs} runs each (median wall time, highest peak memory)")
labels = {"marvolin": "marvolin postal create", "data": "curl --data-binary @body",
          "upload": "curl --upload-file body"}
for name in ("marvolin", "data", "upload"):
    if name in r:
        print(f"  {labels[name]:26} {r[name]['median']:7.3f} s  {r[name]['rss'] / mib:7.1f} MiB")
reference = "data" if "data" in r else "upload"
m = r["marvolin"]
wall_ratio = m["median"] / r[reference]["median"]
print(f"  wall time   marvolin / {labels[reference]}: {wall_ratio:.2f}  (goal 1.0)")
if reference == "data":
    print(f"  wall time   marvolin / {labels['upload']}: {m['median'] / r['upload']['median']:.2f}"
          "  (information)")
print(f"  peak memory marvolin: {m['rss'] / mib:.1f} MiB  (goal 16 MiB)")
sys.exit(0 if wall_ratio <= 1.0 and m["rss"] <= 16 * mib else 1)
PY
  rm -f "$work/document.pdf" "$work/request.json"
done
exit "$status"
