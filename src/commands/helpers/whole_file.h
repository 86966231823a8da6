#pragma once

#include <cstddef>
#include <string>

#include "platform/files.h"

namespace marvolin {

// What a pipe or a device named on the command line may give at most: it is
// read whole into memory, and nothing else ends it (/dev/zero never does).
inline constexpr std::size_t maxWholeFileBytes = std::size_t{256} * 1024 * 1024;

// The bytes of an open file, read whole. A regular file that tells its size
// is read as it is; anything else (a pipe, a device, a file that claims to be
// empty) goes to readBoundedFile.
std::string readWholeFile(const fileHandle& file, const std::string& path);

// The bytes of an open file that is no regular file of a known size, refused
// once it gives more than maxWholeFileBytes: "bestand <path> is groter dan
// 256 MiB".
std::string readBoundedFile(const fileHandle& file, const std::string& path);

}  // namespace marvolin
