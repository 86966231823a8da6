/*
 * Joins path parts into one, splitting each at the system's separators and rejoining its
 * non-empty, non-"." segments with pathSeparator.
 */
#include "platform/config_dir.h"

#include <algorithm>

namespace marvolin {
namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "/\\";
constexpr bool kNetworkPaths = true;
#else
constexpr std::string_view kSeparators = "/";
constexpr bool kNetworkPaths = false;
#endif

bool isSeparator(char c) { return kSeparators.find(c) != std::string_view::npos; }

}  // namespace

std::string joinPath(std::initializer_list<std::string_view> parts) {
  std::string joined;
  bool rooted = false;
  bool first = true;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (first && isSeparator(part.front())) {
      rooted = true;
      // A network path: the first separator here, the second before the server's name.
      if (kNetworkPaths && part.size() > 2 && isSeparator(part[1]) && !isSeparator(part[2])) {
        // With joined still empty, this separator and the one added before "srv" give the leading
        // pair of \\srv\x.
        joined += pathSeparator;
      }
    }
    first = false;
    while (!part.empty()) {
      // When no separator is left, npos becomes the part's size, so the last segment is taken
      // whole.
      const std::size_t end = std::min(part.find_first_of(kSeparators), part.size());
      const std::string_view segment = part.substr(0, end);
      part.remove_prefix(std::min(end + 1, part.size()));
      if (segment.empty() || segment == ".") continue;
      if (!joined.empty() || rooted) joined += pathSeparator;
      joined += segment;
    }
  }
  // Only separators or "." segments were given: the root for a rooted path, else ".".
  if (joined.empty()) return rooted ? std::string(1, pathSeparator) : std::string(".");
  return joined;
}

}  // namespace marvolin
