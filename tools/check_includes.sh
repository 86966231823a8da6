#!/usr/bin/env bash
# Checks every include of the program's sources (.h, .cpp, .inc, .in below
# SRC_DIR) against these rules:
#  1. Each file is in a folder that has a line in `allowed` below, or at the
#     top of SRC_DIR (the shared headers and build_info.cpp.in).
#  2. `#include "folder/name"` names a file of the program by its path from
#     SRC_DIR, in the file's own folder or in one that `allowed` puts below
#     it. `#include "name"` (no folder) names a shared header at the top,
#     which any file may include; the files at the top include nothing else.
#  3. `#include <name>` in src/platform may name any header: that folder
#     alone holds the code that uses the operating system's own headers.
#     Anywhere else it must name a header of the C++ standard library
#     (`standard_headers`) or of a library the program uses
#     (`library_headers`), both listed below.
#  4. Every include is one of these two forms.
#   tools/check_includes.sh [SRC_DIR]
# Prints every include that breaks a rule and exits 1 when there is one.
set -uo pipefail
src="${1:-$(dirname "$0")/../src}"
cd "$src" || exit 2

# The program's folders each folder may include, besides itself. The shared
# headers at the top (error.h, result.h, build_info.h) may be included from anywhere.
declare -A allowed=(
  [text]=""
  [platform]=""
  [json]="text"
  [api]="text json platform"
  [settings]="text json platform"
  [cli]="text json platform"
  [update]="text json platform api settings cli"
  [commands]="text json platform api settings cli update"
  [app]="text json platform api settings cli update commands"
)

# The headers of the C++ standard library (C++20) by the names the language
# gives them, without the deprecated <codecvt> and <strstream>. The C
# library's headers count by their C++ names (<cstdio>) only: the system's
# <stdio.h>, <time.h> and the like declare the system's own functions too.
standard_headers=(
  algorithm any array atomic barrier bit bitset charconv chrono compare complex concepts
  condition_variable coroutine deque exception execution filesystem format forward_list fstream
  functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits
  list locale map memory memory_resource mutex new numbers numeric optional ostream queue random
  ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream
  stack stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
  type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
  version
  cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
  cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
)

# The headers of the other libraries that code outside platform/ uses, and
# why (a pattern with * stands for all of a library's headers).
library_headers=(
  # The JSON library: the service's requests and answers, the settings file.
  nlohmann/json.hpp
  # libcurl's types and constants for the table of its functions, which the
  # Linux build opens at run time (api/curl_library.h).
  curl/curl.h
  # The compiler's own headers (GCC, Clang) for x86 processors: cpuid.h asks
  # the processor what it can do, emmintrin.h (SSE2) and tmmintrin.h (SSSE3)
  # reach its vector instructions, for the loops that go through text many
  # bytes at a time (base64, reading JSON, measuring table cells).
  cpuid.h
  emmintrin.h
  tmmintrin.h
)

declare -A standard
for name in "${standard_headers[@]}"; do standard[$name]=1; done

# Whether the header `name` is one that code outside platform/ may include.
portable_header() {
  local name="$1" pattern
  [ -n "${standard[$name]+set}" ] && return 0
  for pattern in "${library_headers[@]}"; do
    # shellcheck disable=SC2053  # the pattern is meant to match as a glob
    [[ "$name" == $pattern ]] && return 0
  done
  return 1
}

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
    where="$file:$number"
    if [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^>]+)\> ]]; then
      header="${BASH_REMATCH[1]}"
      if [ "$folder" != platform ] && ! portable_header "$header"; then
        complain "$where: <$header> outside platform/ is neither a standard header nor one of a library listed in $0: $text"
      fi
    elif [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      path="${BASH_REMATCH[1]}"
      if [ ! -f "$path" ]; then
        complain "$where: \"$path\" is no file of the program (named by its path from src/): $text"
      elif [[ "$path" == */* ]]; then
        target="${path%%/*}"
        [ "$target" = "$folder" ] && continue
        if [ -z "$folder" ] || [[ " ${allowed[$folder]} " != *" $target "* ]]; then
          complain "$where: ${folder:-the top folder} may not include $target/: $text"
        fi
      fi
    else
      complain "$where: an include that names no header as <name> or \"name\": $text"
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file")
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' -o -name '*.in' \) -printf '%P\0')

if [ "$problems" -eq 0 ]; then
  echo "includes follow the layers"
fi
exit "$problems"
