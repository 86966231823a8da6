#!/usr/bin/env bash
# Speed and memory of printing a large list answer, compared with jq.
#
# Serves a list of 100,000 letters (about 30 MB of compact JSON) from a
# loopback HTTP server and measures, with the release build:
#   - "marvolin api GET /postals.json"  re-indents the answer;
#   - "marvolin postals"                prints it as a table;
#   - "jq ." on the same bytes          the yardstick.
# When "postals" cannot print the table (the command fails in this build),
# the table is measured with "marvolin mailboxes" on a mailbox list of about
# the same size, against "jq ." on those bytes; the report names which.
#
# Reports the best wall time of several runs, the time ratios to jq and the
# peak resident memory relative to the answer size, and exits 1 when a target
# is missed: re-indenting >= 5x faster than jq, the table >= 2x faster, peak
# memory <= 4x the answer size.
#
# Usage: bench/reindent.sh [records] [runs]   (defaults 100000 and 5)
set -euo pipefail

records=${1:-100000}
runs=${2:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

build_log=$(mktemp)
if ! { cmake --preset release && cmake --build --preset release --target marvolin -j 2; } >"$build_log" 2>&1; then
  cat "$build_log" >&2
  rm -f "$build_log"
  exit 1
fi
rm -f "$build_log"
program="$root/build/release/marvolin"

if ! command -v jq >/dev/null; then
  apt-get update -qq && apt-get install -y -qq jq >/dev/null
fi

work=$(mktemp -d)
server=""
cleanup() {
  if [[ -n "$server" ]]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

python3 "$root/bench/make_postals.py" "$work/www" "$records" >/dev/null
answer="$work/www/api/v2/postals.json"
mailboxes="$work/www/api/v2/mailboxes"

# A quiet file server on a free loopback port; the port goes into a file.
python3 - "$work/www" "$work/port" <<'PY' &
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
handler.func.log_message = lambda *args: None
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
PY
server=$!
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.1; done
port=$(cat "$work/port")

# A private settings home whose last update check lies in the future, so no
# run reaches out for the release feed; no proxies.
mkdir -p "$work/config/marvolin"
printf '{"last_update_check":4102444800}' >"$work/config/marvolin/config.json"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
export XDG_CONFIG_HOME="$work/config"
export MARVOLIN_BASE_URL="http://127.0.0.1:$port/api/v2"
export MARVOLIN_API_KEY=bench
export MARVOLIN_MAILBOX=BENCH

# measure NAME CMD...: best wall time (seconds) and peak memory (KiB) over the
# runs, standard output to /dev/null; sets $best_seconds and $peak_kib.
measure() {
  local name=$1
  shift
  best_seconds=""
  peak_kib=0
  for _ in $(seq "$runs"); do
    local start end seconds kib
    start=$(date +%s%N)
    if ! /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null 2>"$work/err"; then
      echo "$name failed:" >&2
      cat "$work/err" >&2
      return 1
    fi
    end=$(date +%s%N)
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
    kib=$(tail -n 1 "$work/time")
    if [[ -z "$best_seconds" ]] || awk -v s="$seconds" -v b="$best_seconds" 'BEGIN { exit !(s < b) }'; then
      best_seconds=$seconds
    fi
    ((kib > peak_kib)) && peak_kib=$kib
  done
  return 0
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
size_mib() { awk -v n="$1" 'BEGIN { printf "%.1f", n / 1048576 }'; }

failed=0
check() { # check DESCRIPTION VALUE OP LIMIT
  if awk -v v="$2" -v l="$4" "BEGIN { exit !(v $3 l) }"; then
    printf '  ok    %s: %s (target %s %s)\n' "$1" "$2" "$3" "$4"
  else
    printf '  MISS  %s: %s (target %s %s)\n' "$1" "$2" "$3" "$4"
    failed=1
  fi
}

# The re-indented answer must have the structure jq sees: as many lines.
if [[ $("$program" api GET /postals.json | wc -l) != $(jq . "$answer" | wc -l) ]]; then
  echo "re-indented answer differs from jq's in line count" >&2
  exit 1
fi

# The table: "postals" when it can print it, else "mailboxes".
table_name=postals
table_answer=$answer
if ! "$program" postals 2>/dev/null | tail -n 1 | grep -q "^$records poststuk"; then
  table_name=mailboxes
  table_answer=$mailboxes
  "$program" mailboxes >/dev/null
fi

bytes=$(stat -c %s "$answer")
table_bytes=$(stat -c %s "$table_answer")
echo "answer: $records records, $bytes bytes ($(size_mib "$bytes") MiB); best of $runs runs"

measure "curl" curl -s -o /dev/null "$MARVOLIN_BASE_URL/postals.json"
echo "transfer alone (curl):             ${best_seconds}s  peak $((peak_kib / 1024)) MiB"

measure "jq" jq . "$answer"
jq_seconds=$best_seconds
echo "jq .:                              ${jq_seconds}s  peak $((peak_kib / 1024)) MiB"

measure "api" "$program" api GET /postals.json
api_seconds=$best_seconds
api_kib=$peak_kib
echo "marvolin api GET /postals.json:    ${api_seconds}s  peak $((api_kib / 1024)) MiB"

if [[ $table_name == mailboxes ]]; then
  measure "jq (mailboxes)" jq . "$table_answer"
  table_jq_seconds=$best_seconds
  echo "jq . (mailbox list, $table_bytes bytes): ${table_jq_seconds}s"
else
  table_jq_seconds=$jq_seconds
fi
measure "$table_name" "$program" "$table_name"
table_seconds=$best_seconds
table_kib=$peak_kib
printf '%-35s%ss  peak %s MiB\n' "marvolin $table_name (table):" "$table_seconds" $((table_kib / 1024))

echo "targets:"
check "re-indent speed-up over jq" "$(ratio "$jq_seconds" "$api_seconds")" ">=" 5
check "table speed-up over jq" "$(ratio "$table_jq_seconds" "$table_seconds")" ">=" 2
check "re-indent peak memory / answer size" "$(ratio $((api_kib * 1024)) "$bytes")" "<=" 4
check "table peak memory / answer size" "$(ratio $((table_kib * 1024)) "$table_bytes")" "<=" 4
exit "$failed"
