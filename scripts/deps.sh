#!/usr/bin/env bash
# Installs the Debian packages that marvolin needs and that are missing.
#   scripts/deps.sh program   what building the program needs
#   scripts/deps.sh tests     that, plus what the test suite needs (which
#                             builds the Debian package too)
#   scripts/deps.sh fuzz      what building the program needs, plus clang's
#                             libFuzzer runtime (tools/fuzz.sh)
#   scripts/deps.sh package   that, plus what making, checking and trying the
#                             Debian package needs (dpkg-buildflags,
#                             dpkg-shlibdeps, lintian, man)
#   scripts/deps.sh bench     that, plus what the scripts in bench/ need
#   scripts/deps.sh windows   what `tests` needs, plus the mingw-w64 cross
#                             compiler and Wine, for the windows preset
# It says what it installs; it does nothing when everything is present.
set -euo pipefail

# libssl-dev: the headers of libcrypto, which the program loads to check a
# release's signature.
program_packages=(cmake ninja-build g++ pkg-config ca-certificates libcurl4-openssl-dev libssl-dev
  nlohmann-json3-dev libcpp-httplib-dev openssl)
# groff renders the manual page; zsh and fish run their completion scripts; strace
# makes file-system calls fail, one at a time, in the end-to-end tests; jq
# runs the usage text's example that pipes into it.
test_packages=(libgtest-dev libgmock-dev groff-base zsh fish strace jq)
# file: CPack's dependency list (dpkg-shlibdeps) looks for programs with it.
package_packages=(dpkg-dev file man-db groff-base lintian)
bench_packages=(curl time hyperfine python3 jq g++)
# googletest (a dependency of libgtest-dev) holds the sources that the
# Windows build compiles GoogleTest from; libgcrypt and libgpg-error, built
# for mingw-w64, are linked into marvolin.exe for SHA-256 and signatures.
windows_packages=(googletest g++-mingw-w64-x86-64-posix wine wine64 libgcrypt-mingw-w64-dev
  libgpg-error-mingw-w64-dev)

wanted=("${program_packages[@]}")
case "${1:-program}" in
  tests)
    wanted+=("${test_packages[@]}" "${package_packages[@]}")
    ;;
  windows)
    wanted+=("${test_packages[@]}" "${windows_packages[@]}")
    ;;
  package)
    wanted+=("${package_packages[@]}")
    ;;
  bench)
    wanted+=("${bench_packages[@]}")
    ;;
  fuzz)
    # libFuzzer and the sanitizer runtimes must be those of the clang that
    # builds the targets: Debian ships them in libclang-rt-<major>-dev.
    if command -v clang++ >/dev/null 2>&1; then
      wanted+=("libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev")
    else
      wanted+=(clang libclang-rt-dev)
    fi
    ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "marvolin: these Debian packages are missing and I cannot install them without root: ${missing[*]}" >&2
  exit 1
fi

echo "marvolin: installing missing Debian packages with apt-get: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# apt-get's own output goes to a log, shown only when it fails.
apt_log="$(mktemp)"
trap 'rm -f "$apt_log"' EXIT
if ! { "${as_root[@]}" apt-get update -qq && "${as_root[@]}" apt-get install -y -qq \
  --no-install-recommends "${missing[@]}"; } >"$apt_log" 2>&1; then
  cat "$apt_log" >&2
  echo "marvolin: apt-get failed" >&2
  exit 1
fi
