#include "platform/config_dir.h"

#include <algorithm>

#include "error.h"
#include "platform/environment.h"

namespace marvolin {
std::string joinPath(std::initializer_list<std::string_view> parts) {
  std::string joined;
  bool rooted = false;
  bool first = true;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (first && part.front() == pathSeparator) rooted = true;
    first = false;
    while (!part.empty()) {
      const std::size_t end = std::min(part.find(pathSeparator), part.size());
      const std::string_view segment = part.substr(0, end);
      part.remove_prefix(std::min(end + 1, part.size()));
      if (segment.empty() || segment == ".") continue;
      if (!joined.empty() || rooted) joined += pathSeparator;
      joined += segment;
    }
  }
  if (joined.empty()) return rooted ? std::string(1, pathSeparator) : std::string(".");
  return joined;
}

// Linux and other Unix systems: $XDG_CONFIG_HOME, else ~/.config.
std::string userConfigDir() {
  std::string dir = environmentValue("XDG_CONFIG_HOME");
  if (!dir.empty()) {
    if (dir.front() != '/') throw Error("path in $XDG_CONFIG_HOME is relative");
    return dir;
  }
  dir = environmentValue("HOME");
  if (dir.empty()) throw Error("neither $XDG_CONFIG_HOME nor $HOME are defined");
  return joinPath({dir, ".config"});
}

}  // namespace marvolin
