#pragma once

#include <string>
#include <vector>

// The registry of live temporary files behind atomicFile and
// removedOnInterrupt (atomic_file.h), shared by each system's atomic_file
// implementation.

namespace marvolin::temporaryFiles {

// Adds a path, which must stay where it is until forget(); when the registry
// is full the file is only removed by its owner.
void remember(const char* path) noexcept;
void forget(const char* path) noexcept;

// Empties the registry, passing every path in it to `remove`. Takes no lock
// and allocates nothing: safe in a signal handler when `remove` is.
void takeAll(void (*remove)(const char* path) noexcept) noexcept;

// The paths in the registry now.
std::vector<std::string> listed();

// Six random letters or digits, for the name of a new temporary file.
std::string randomName();

}  // namespace marvolin::temporaryFiles
