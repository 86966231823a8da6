#!/usr/bin/env bash
# Runs the end-to-end tests (built natively in build/release) against the
# Windows build of the program (build/windows/marvolin.exe) under Wine: the
# tests' fake service stays a Linux program on 127.0.0.1, and every run of
# the program goes through tools/wine-run. The self-update's signature tests
# take the Windows build's program with a pinned key, its key and its
# stand-in release (build/windows/tests); the HTTPS tests, a throw-away
# certificate authority that wine-trust-ca.exe (tools/wine_trust_ca.cpp)
# makes trusted in the build's own Wine prefix for the length of the pass.
# Tests that cannot hold under Wine are left out, each with its reason, in tests/e2e/wine_exclusions.txt. The
# tests are split into two shards that run side by side.
#
#   tools/wine-e2e.sh                 after building the release and windows presets
#   tools/wine-e2e.sh --gtest_filter=Settings*    further arguments go to the tests;
#                                     the exclusions hold within a filter too
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
tests="$here/build/release/tests/e2e_tests"
windows="$here/build/windows"
program="$windows/marvolin.exe"
trust="$windows/tests/wine-trust-ca.exe"
for needed in "$tests" "$program" "$windows/tests/marvolin-signed.exe" "$windows/tests/fake-release.exe" "$trust"; do
  [ -x "$needed" ] || { echo "wine-e2e: $needed is missing (build the release and windows presets)" >&2; exit 1; }
done

# "Suite.Test  reason" lines, '#' comments and empty lines; patterns may use *.
excluded="$(sed -e 's/#.*//' -e 's/[[:space:]].*//' "$here/tests/e2e/wine_exclusions.txt" | grep -v '^$' | paste -sd: -)"

# GoogleTest takes only the last --gtest_filter it is given: a filter among
# the arguments gets the exclusions added to its negative patterns.
filter="-$excluded"
arguments=()
for argument in "$@"; do
  case "$argument" in
    --gtest_filter=*-*) filter="${argument#--gtest_filter=}:$excluded" ;;
    --gtest_filter=*) filter="${argument#--gtest_filter=}-$excluded" ;;
    *) arguments+=("$argument") ;;
  esac
done
set -- "${arguments[@]}"

export MARVOLIN_TEST_PROGRAM="$program" MARVOLIN_TEST_LAUNCHER="$here/tools/wine-run"
export MARVOLIN_TEST_SIGNED_PROGRAM="$windows/tests/marvolin-signed.exe"
export MARVOLIN_TEST_RELEASE_KEY="$windows/tests/release-test-key.pem"
export MARVOLIN_TEST_FAKE_RELEASE="$windows/tests/fake-release.exe"
# The emulator is started once, before the shards, so they do not race to
# make it. Always the build's own prefix, never the user's (WINEPREFIX): the
# suite adds a certificate authority to its ROOT store.
WINEPREFIX="$windows/wine-prefix"
export WINEPREFIX
"$MARVOLIN_TEST_LAUNCHER" "$program" version >/dev/null || { echo "wine-e2e: marvolin.exe does not start under Wine" >&2; exit 1; }

work="$(mktemp -d)"
# The suite's throw-away certificate authority, trusted in the prefix for
# this pass only (the HTTPS tests make their certificates with it).
export MARVOLIN_TEST_CA_DIR="$work/ca"
mkdir "$MARVOLIN_TEST_CA_DIR"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj "/CN=marvolin test CA $(date +%s)" -keyout "$MARVOLIN_TEST_CA_DIR/ca.key" \
  -out "$MARVOLIN_TEST_CA_DIR/ca.crt" 2>/dev/null || { echo "wine-e2e: no test certificate authority" >&2; exit 1; }
(cd "$MARVOLIN_TEST_CA_DIR" && "$MARVOLIN_TEST_LAUNCHER" "$trust" add ca.crt) || exit 1
trap '(cd "$MARVOLIN_TEST_CA_DIR" && "$MARVOLIN_TEST_LAUNCHER" "$trust" remove ca.crt); rm -rf "$work"' EXIT
shards=2
for index in $(seq 0 $((shards - 1))); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$index \
    "$tests" --gtest_brief=1 "--gtest_filter=$filter" "$@" >"$work/shard-$index.log" 2>&1 &
done
status=0
for job in $(jobs -p); do wait "$job" || status=1; done
cat "$work"/shard-*.log

# Wine itself now and then ends a run early with status 1 and no output at
# all (seen about once in a few hundred runs). A test that failed is run once
# more on its own; it fails the pass only when it fails again. Both results
# are printed above and below.
if [ $status -ne 0 ]; then
  failed="$(sed -n 's/^\[  FAILED  \] \([^ ]*\) (.*/\1/p' "$work"/shard-*.log | sort -u | paste -sd: -)"
  if [ -n "$failed" ]; then
    echo "== windows e2e under Wine: running once more: ${failed//:/ }"
    "$tests" --gtest_brief=1 "--gtest_filter=$failed" "$@" && status=0
  fi
fi
[ $status -eq 0 ] && echo "== windows e2e under Wine: passed" || echo "== windows e2e under Wine: FAILED"
exit $status
