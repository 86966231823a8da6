#!/usr/bin/env bash
# Runs every benchmark, each measuring marvolin side by side with its
# reference in one run (medians of several runs), and ends with a table of
# the ratios and their goals:
#   startup        "marvolin version" / a static C++ hello world  (bench/startup.sh)
#   postal create  64 MiB document: peak memory / request body,
#                  wall time / curl --data-binary                 (bench/postal_create.sh)
#   download       "api GET -o" of 1 GiB / "curl -s -o"           (bench/download.sh)
#   re-indent      "api GET" of a 30 MB list / "jq ."             (bench/reindent.sh)
#   table          "postals" of 100,000 letters / "jq ."          (bench/reindent.sh)
# A script that is not there is skipped with a note. Each script's own
# output is shown as it runs. Exits 1 when a script fails or misses a goal.
#
#   bench/run.sh
#   RUNS=3 bench/run.sh        fewer runs per measurement, for a quick look
#
# The machine should be otherwise idle; the ratios are what to compare.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

status=0
summary=()
for row in startup postal_create download reindent; do
  script="$here/$row.sh"
  echo "== bench/$row.sh"
  if [ ! -x "$script" ]; then
    echo "   skipped: bench/$row.sh is not there"
    summary+=("$row: skipped, bench/$row.sh is not there")
    continue
  fi
  "$script" 2>&1 | tee "$work/$row.log"
  code=${PIPESTATUS[0]}
  [ "$code" -ne 0 ] && status=1
  # The lines that name a goal or a limit carry the ratios.
  found=0
  while IFS= read -r line; do
    summary+=("$row: $(echo "$line" | sed 's/^ *//')")
    found=1
  done < <(grep -E '\((goal|limit)' "$work/$row.log")
  [ "$found" -eq 0 ] && summary+=("$row: no ratio found in its output (exit status $code)")
  echo
done

echo "== ratios (marvolin against its reference, medians of runs taken in turn)"
printf '%s\n' "${summary[@]}"
exit $status
