# Shared by the benchmark scripts: sourced, not run.

bench_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# bench_need COMMAND:PACKAGE ...: installs the Debian packages of the commands
# that are missing (with apt-get, as root or through sudo), or says which are
# missing and exits.
bench_need() {
  local pair missing=()
  for pair in "$@"; do
    command -v "${pair%%:*}" >/dev/null 2>&1 || missing+=("${pair#*:}")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "bench: these Debian packages are missing: ${missing[*]}" >&2
      exit 1
    fi
    as_root=(sudo)
  fi
  echo "bench: installing missing Debian packages with apt-get: ${missing[*]}" >&2
  if ! { DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq \
      --no-install-recommends "${missing[@]}"; } >/dev/null 2>&1; then
    echo "bench: apt-get could not install: ${missing[*]}" >&2
    exit 1
  fi
}

# bench_build: builds the optimised program (build/release) and sets
# $marvolin; MARVOLIN=/path/to/marvolin measures that program instead (an
# older build, to compare). Never measure a Debug or sanitizer build.
bench_build() {
  if [ -n "${MARVOLIN:-}" ]; then
    marvolin="$MARVOLIN"
    return
  fi
  local log
  log="$(mktemp)"
  if ! (cd "$bench_root" && cmake --preset release && cmake --build --preset release --target marvolin) \
    >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
  marvolin="$bench_root/build/release/marvolin"
}

# bench_settings FOLDER: a private settings home whose last update check lies
# in the future, so that no run looks for updates; no proxies.
bench_settings() {
  mkdir -p "$1/marvolin"
  echo '{"last_update_check": 4102444800}' >"$1/marvolin/config.json"
  export XDG_CONFIG_HOME="$1" MARVOLIN_API_KEY=bench MARVOLIN_MAILBOX=BENCH
  export no_proxy='*' NO_PROXY='*'
  unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY MARVOLIN_BASE_URL
}

# bench_workdir: makes $work, a temporary folder removed when the script
# ends, together with the loopback server started in it ($server_pid).
bench_workdir() {
  work="$(mktemp -d)"
  server_pid=""
  trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
}

# bench_source WORK FOLDER: builds bench/http_source.cpp into WORK and starts
# it on a free loopback port, serving FOLDER and /bytes/<n>; sets $server_pid
# (the caller stops it) and $source_url.
bench_source() {
  c++ -O2 -std=c++20 -o "$1/http_source" "$bench_root/bench/http_source.cpp"
  "$1/http_source" "$1/port" "$2" &
  server_pid=$!
  local _
  for _ in $(seq 100); do
    [ -s "$1/port" ] && break
    sleep 0.05
  done
  source_url="http://127.0.0.1:$(cat "$1/port")"
}

# bench_field JSON-LINES NAME KEY: one value of measure.py's output.
bench_field() {
  python3 -c 'import json, sys
for line in open(sys.argv[1]):
    row = json.loads(line)
    if row["name"] == sys.argv[2]:
        print(row[sys.argv[3]])' "$@"
}
