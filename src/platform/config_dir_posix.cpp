/*
 * Reads the settings folder from two environment variables in turn, returning Error when neither
 * gives one.
 */
#include "platform/config_dir.h"

#include "error.h"
#include "platform/environment.h"

namespace marvolin {
// Linux and other Unix systems: $XDG_CONFIG_HOME, else ~/.config.
result<std::string> userConfigDir() {
  std::string dir = environmentValue("XDG_CONFIG_HOME");
  if (!dir.empty()) {
    // A relative value is refused, not passed over for $HOME.
    if (dir.front() != '/') return Error("path in $XDG_CONFIG_HOME is relative");
    return dir;
  }
  dir = environmentValue("HOME");
  if (dir.empty()) return Error("neither $XDG_CONFIG_HOME nor $HOME are defined");
  return joinPath({dir, ".config"});
}

}  // namespace marvolin
