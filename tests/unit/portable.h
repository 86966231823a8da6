#pragma once

// What the unit tests need from the system, alike on Linux and Windows.

#include <stdlib.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include "platform/wide_text.h"
#endif

namespace marvolin::test {

// A new, empty folder in the system's folder for temporary files.
inline std::filesystem::path makeTemporaryFolder() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("marvolin-unit-" + std::to_string(random()));
    if (std::filesystem::create_directory(path)) return path;
  }
  throw std::runtime_error("cannot make a temporary folder");
}

// Sets an environment variable for this process. On Windows an empty value
// removes the variable, which the program cannot tell from an empty one.
inline void setEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
  ::_wputenv_s(wideFrom(name).c_str(), wideFrom(value).c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

inline void unsetEnvironment(const char* name) {
#ifdef _WIN32
  ::_wputenv_s(wideFrom(name).c_str(), L"");
#else
  ::unsetenv(name);
#endif
}

}  // namespace marvolin::test
