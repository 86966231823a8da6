#!/usr/bin/env bash
# Speed and memory of printing a large list answer, compared with jq.
#
# Serves a list of 100,000 letters (about 30 MB of compact JSON, made by
# bench/make_postals.py) from a loopback server (bench/http_source.cpp) and
# measures, with the release build, taking turns in one run:
#   - "marvolin api GET /postals.json"  fetches the answer and re-indents it;
#   - "marvolin postals"                fetches it and prints it as a table;
#   - "jq . postals.json"               re-indents the same bytes from a file;
#   - "curl -s -o /dev/null"            the transfer alone, for information.
# Prints the median wall time of each, the speed-ups over jq and the peak
# resident memory relative to the answer size, and exits 1 when a goal is
# missed: re-indenting >= 20x faster than jq, the table >= 10x faster, the
# re-indenting's peak memory <= 2x the answer.
#
# Usage: bench/reindent.sh [records] [runs]   (defaults 100000 and $RUNS or 7)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
records=${1:-100000}
runs=${2:-${RUNS:-7}}

bench_need jq:jq curl:curl c++:g++ python3:python3
bench_build

bench_workdir

python3 "$bench_root/bench/make_postals.py" "$work/www" "$records" >/dev/null
answer="$work/www/api/v2/postals.json"
bench_source "$work" "$work/www"
bench_settings "$work/config"
export MARVOLIN_BASE_URL="$source_url/api/v2"

# The re-indented answer has the structure jq sees (jq writes some numbers
# differently, so the lines are compared by count), and the table has every
# letter.
if [[ $("$marvolin" api GET /postals.json | wc -l) != $(jq . "$answer" | wc -l) ]]; then
  echo "bench: the re-indented answer differs from jq's in line count" >&2
  exit 1
fi
if ! "$marvolin" postals | tail -n 1 | grep -q "^$records poststuk"; then
  echo "bench: marvolin postals printed no table of $records letters" >&2
  exit 1
fi

q_marvolin=$(printf %q "$marvolin")
python3 "$bench_root/bench/measure.py" "$runs" \
  "jq=jq . $(printf %q "$answer")" \
  "reindent=$q_marvolin api GET /postals.json" \
  "table=$q_marvolin postals" \
  "curl=curl -s -o /dev/null $MARVOLIN_BASE_URL/postals.json" >"$work/times.json"

python3 - "$work/times.json" "$(stat -c %s "$answer")" "$records" "$runs" <<'PY'
import json, sys

r = {row["name"]: row for row in map(json.loads, open(sys.argv[1]))}
size, records, runs = int(sys.argv[2]), sys.argv[3], sys.argv[4]
mib = 1024 * 1024
print(f"list answer of {records} letters, {size / mib:.1f} MiB; {runs} runs each, medians")
print(f"  {'':34} {'wall':>9} {'peak memory':>12}")
for name, label in (("jq", "jq ."), ("reindent", "marvolin api GET /postals.json"),
                    ("table", "marvolin postals"), ("curl", "curl (transfer alone)")):
    print(f"  {label:34} {r[name]['median']:7.3f} s {r[name]['rss'] / mib:8.1f} MiB")

jq = r["jq"]["median"]
checks = [
    ("re-indent speed-up over jq .", jq / r["reindent"]["median"], ">=", 20),
    ("table speed-up over jq .", jq / r["table"]["median"], ">=", 10),
    ("re-indent peak memory / answer size", r["reindent"]["rss"] / size, "<=", 2),
    ("table peak memory / answer size", r["table"]["rss"] / size, "<=", 2),
]
failed = False
for label, value, op, goal in checks:
    ok = value >= goal if op == ">=" else value <= goal
    failed |= not ok
    print(f"{label}: {value:.2f}  (goal {op} {goal})  {'ok' if ok else 'MISS'}")
sys.exit(1 if failed else 0)
PY
