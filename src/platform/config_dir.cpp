#include "platform/config_dir.h"

#include <cstdlib>

#include "error.h"

namespace marvolin {
namespace {

// An environment variable; unset and empty count alike.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

// Linux and other Unix systems: $XDG_CONFIG_HOME, else ~/.config.
std::string userConfigDir() {
  std::string dir = environment("XDG_CONFIG_HOME");
  if (!dir.empty()) {
    if (dir.front() != '/') throw Error("path in $XDG_CONFIG_HOME is relative");
    return dir;
  }
  dir = environment("HOME");
  if (dir.empty()) throw Error("neither $XDG_CONFIG_HOME nor $HOME are defined");
  return dir + "/.config";
}

}  // namespace marvolin
