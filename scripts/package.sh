#!/usr/bin/env bash
# Builds the Debian package marvolin_<version>_amd64.deb (installing missing
# Debian packages first): the deb preset, an optimised build without tests,
# without the self-update and with the system's libstdc++, then cpack. Its
# dependencies come from dpkg-shlibdeps. Extra arguments go to the configure
# step, for example
#   scripts/package.sh -DMARVOLIN_VERSION=v0.2.0
# The package is made in build/deb, or in the folder that
# MARVOLIN_PACKAGE_BUILD_DIR names.
#
# The program is built with the flags dpkg-buildflags gives with every
# hardening feature on: fortify, stack protector, format security, relro and
# bind-now (PIE is the compiler's default). Two builds of one tree give the
# same bytes: the time stamps are SOURCE_DATE_EPOCH (when unset, the time of
# the last commit), and the paths of the tree and of the build folder are
# mapped to fixed names in what the compiler writes.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"

"$here/scripts/deps.sh" package
build="$(realpath -m "${MARVOLIN_PACKAGE_BUILD_DIR:-$here/build/deb}")"

if [ -z "${SOURCE_DATE_EPOCH:-}" ] && epoch="$(git -C "$here" log -1 --format=%ct 2>/dev/null)"; then
  export SOURCE_DATE_EPOCH="$epoch"
fi

# dpkg-buildflags maps the tree (the current folder) to "."; the build
# folder, which may lie elsewhere, is mapped after it and so wins inside it.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
cxx_flags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cxx_flags+=" -ffile-prefix-map=$build=build"
linker_flags="$(dpkg-buildflags --get LDFLAGS)"

cmake --preset deb -B "$build" -DCMAKE_CXX_FLAGS="$cxx_flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$linker_flags" "$@" >/dev/null
cmake --build "$build"
cd "$build"
rm -f marvolin_*.deb
cpack -G DEB >/dev/null
ls "$build"/marvolin_*.deb
