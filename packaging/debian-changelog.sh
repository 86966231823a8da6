#!/usr/bin/env bash
# Writes CHANGELOG.md in the form of a Debian changelog, which is what a
# native package's changelog.gz must be:
#   packaging/debian-changelog.sh CHANGELOG.md "Name <address>"
# Each section "## <version> (<yyyy-mm-dd>)" becomes one entry, its
# subsections "### <name>" lines "  [ <name> ]", its items ("- ...") starred
# lines, indented as Debian's tools indent them.
set -euo pipefail
[ $# -eq 2 ] || {
  echo "usage: $0 CHANGELOG.md MAINTAINER" >&2
  exit 2
}
changelog="$1" maintainer="$2"

in_entry=0 date=""
end_entry() {
  if [ $in_entry -eq 1 ]; then
    printf '\n -- %s  %s\n' "$maintainer" "$(LC_ALL=C date -u -R -d "$date 00:00:00")"
  fi
}

blank=0
while IFS= read -r line || [ -n "$line" ]; do
  if [[ "$line" =~ ^##\ ([^ ]+)\ \(([0-9]{4}-[0-9]{2}-[0-9]{2})\)$ ]]; then
    end_entry
    [ $in_entry -eq 1 ] && echo
    printf 'marvolin (%s) unstable; urgency=medium\n' "${BASH_REMATCH[1]}"
    in_entry=1 date="${BASH_REMATCH[2]}" blank=1
    continue
  fi
  [ $in_entry -eq 1 ] || continue
  if [ -z "$line" ]; then
    blank=1
    continue
  fi
  # One empty line between paragraphs, none before the first.
  if [ $blank -eq 1 ]; then echo; fi
  blank=0
  case "$line" in
    "### "*) printf '  [ %s ]\n' "${line#\#\#\# }" ;;
    "- "*) printf '  * %s\n' "${line#- }" ;;
    *) printf '  %s\n' "$line" ;;
  esac
done <"$changelog"
end_entry
