#!/usr/bin/env bash
# Builds the Debian package twice with scripts/package.sh, in two build
# folders of different paths, with one SOURCE_DATE_EPOCH and without ccache,
# and checks that
#  - both packages are the same bytes (a build's time and folder leak nowhere);
#  - they hold exactly the files a Debian system expects where it expects them,
#    and depend on the system's libstdc++;
#  - lintian finds no error, no warning and no informational tag that the
#    package does not override with its reason.
#   tests/package/package_check.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

export SOURCE_DATE_EPOCH=1800000000
export CCACHE_DISABLE=1
packages=()
for build in "$work/first" "$work/second/in/a/deeper/folder"; do
  if ! MARVOLIN_PACKAGE_BUILD_DIR="$build" "$source_dir/scripts/package.sh" >"$work/build.log" 2>&1; then
    cat "$work/build.log"
    echo "scripts/package.sh failed in $build"
    exit 1
  fi
  packages+=("$(ls "$build"/marvolin_*.deb)")
done

status=0
if ! cmp "${packages[0]}" "${packages[1]}"; then
  echo "two builds of one tree gave different packages:"
  diff <(dpkg-deb --info "${packages[0]}") <(dpkg-deb --info "${packages[1]}") || true
  diff <(dpkg-deb --contents "${packages[0]}") <(dpkg-deb --contents "${packages[1]}") || true
  mkdir "$work/a" "$work/b"
  dpkg-deb --extract "${packages[0]}" "$work/a"
  dpkg-deb --extract "${packages[1]}" "$work/b"
  diff -r "$work/a" "$work/b" || true
  status=1
else
  echo "two builds in different folders gave the same bytes: $(sha256sum <"${packages[0]}")"
fi

files="$(dpkg-deb --fsys-tarfile "${packages[0]}" | tar -t | grep -v '/$' | sort)"
expected="./usr/bin/marvolin
./usr/share/bash-completion/completions/marvolin
./usr/share/doc/marvolin/changelog.gz
./usr/share/doc/marvolin/copyright
./usr/share/fish/vendor_completions.d/marvolin.fish
./usr/share/lintian/overrides/marvolin
./usr/share/man/man1/marvolin.1.gz
./usr/share/zsh/vendor-completions/_marvolin"
if [ "$files" != "$expected" ]; then
  echo "the package holds:"
  echo "$files"
  echo "expected:"
  echo "$expected"
  status=1
fi

# The program uses the system's C++ runtime, which dpkg-shlibdeps finds.
depends="$(dpkg-deb --field "${packages[0]}" Depends)"
echo "Depends: $depends"
if [[ "$depends" != *"libstdc++6 "* ]]; then
  echo "the package does not depend on libstdc++6"
  status=1
fi

echo "lintian $(lintian --print-version):"
# Judged by its tags: with --show-overrides, lintian's own --fail-on counts
# the overridden ones too. A status other than 0 is lintian failing to run.
lintian_status=0
lintian --display-info --show-overrides --fail-on none "${packages[0]}" >"$work/lintian.txt" 2>&1 ||
  lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.txt" || true
if [ $lintian_status -ne 0 ] || grep -q '^[EWI]: ' "$work/lintian.txt"; then
  echo "lintian complains (status $lintian_status)"
  status=1
fi
exit $status
