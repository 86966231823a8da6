/*
 * Reads an open file whole. A regular file with a nonzero reported size is read directly, and
 * anything else is read only up to maxWholeFileBytes, beyond which it throws.
 */
#include "commands/helpers/whole_file.h"

#include <cstdint>
#include <optional>

#include "error.h"

namespace marvolin {

std::string readWholeFile(const fileHandle& file, const std::string& path) {
  if (const std::optional<std::uint64_t> size = regularFileSize(file); size && *size > 0) {
    return readAll(file, path);
  }
  return readBoundedFile(file, path);
}

std::string readBoundedFile(const fileHandle& file, const std::string& path) {
  std::optional<std::string> bytes = readAllUpTo(file, path, maxWholeFileBytes);
  if (!bytes) throw Error("bestand " + path + " is groter dan 256 MiB");
  return std::move(*bytes);
}

}  // namespace marvolin
