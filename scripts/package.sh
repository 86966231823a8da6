#!/usr/bin/env bash
# Builds the Debian package build/deb/marvolin_<version>_amd64.deb (installing
# missing Debian packages first): the deb preset, an optimised build without
# tests and without the self-update, then cpack. Its dependencies come from
# dpkg-shlibdeps. Extra arguments go to the configure step, for example
#   scripts/package.sh -DMARVOLIN_VERSION=v0.2.0
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"

"$here/scripts/deps.sh" package
cmake --preset deb "$@" >/dev/null
cmake --build --preset deb
cd "$here/build/deb"
rm -f marvolin_*.deb
cpack -G DEB >/dev/null
ls "$here"/build/deb/marvolin_*.deb
