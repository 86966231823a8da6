#!/usr/bin/env bash
# Checks that the program's folders include only from the folders below them,
# and that only src/platform includes the operating system's own headers.
#   tools/check_includes.sh [SRC_DIR]
# Prints every include that breaks a rule and exits 1 when there is one.
set -uo pipefail
src="${1:-$(dirname "$0")/../src}"
cd "$src" || exit 2

# The program's folders each folder may include, besides itself. The shared
# headers at the top (error.h, build_info.h) may be included from anywhere.
declare -A allowed=(
  [text]=""
  [platform]=""
  [api]="text platform"
  [settings]="text platform"
  [cli]="text platform"
  [update]="text platform api settings cli"
  [commands]="text platform api settings cli update"
  [app]="text platform api settings cli update commands"
)
# Headers of the operating system rather than of the language.
system_headers='^#include <(unistd\.h|fcntl\.h|sys/[^>]*|termios\.h|poll\.h|signal\.h|csignal|spawn\.h|dirent\.h|pwd\.h|dlfcn\.h|windows\.h|winhttp\.h|io\.h|direct\.h)>'

problems=0
complain() {
  echo "$1"
  problems=1
}

while IFS= read -r -d '' file; do
  folder="${file%%/*}"
  [ "$folder" = "$file" ] && folder=""  # a shared header at the top
  if [ -n "$folder" ] && [ -z "${allowed[$folder]+set}" ]; then
    complain "$file: the folder $folder/ has no include rule in $0"
    continue
  fi
  while IFS= read -r line; do
    number="${line%%:*}"
    text="${line#*:}"
    if [[ "$text" =~ $system_headers ]] && [ "$folder" != platform ]; then
      complain "$file:$number: system header outside platform/: $text"
    fi
    if [[ "$text" =~ ^#include\ \"([^/\"]+)/ ]]; then
      target="${BASH_REMATCH[1]}"
      [ "$target" = "$folder" ] && continue
      if [ -z "$folder" ] || [[ " ${allowed[$folder]} " != *" $target "* ]]; then
        complain "$file:$number: ${folder:-the top folder} may not include $target/: $text"
      fi
    fi
  done < <(grep -n '^#include' "$file")
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' -o -name '*.in' \) -printf '%P\0')

if [ "$problems" -eq 0 ]; then
  echo "includes follow the layers"
fi
exit "$problems"
