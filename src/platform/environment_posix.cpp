/*
 * Reads an environment variable with getenv, turning an unset one into an empty string.
 */
#include <cstdlib>

#include "platform/environment.h"

namespace marvolin {

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace marvolin
