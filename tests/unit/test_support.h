#pragma once

// What the unit tests share: the system's pieces they need, alike on Linux
// and Windows, and a fixture with a folder of their own.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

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

// A test with an empty folder of its own, removed with everything in it when
// the test ends. Names are relative to the folder, in UTF-8 as the program
// has them; "/" (and on Windows "\") goes into a folder below it.
class TemporaryFolder : public ::testing::Test {
 protected:
  TemporaryFolder() : folder_(makeTemporaryFolder()) {}
  ~TemporaryFolder() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  const std::filesystem::path& folder() const { return folder_; }

  // The path of `name` in the folder, as the program is given paths.
  std::string path(const std::string& name) const {
#ifdef _WIN32
    return utf8From(at(name).wstring());
#else
    return at(name).string();
#endif
  }

  // Writes `bytes` as the whole file `name`; returns its path.
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream file(at(name), std::ios::binary);
    file << bytes;
    if (!file.flush()) ADD_FAILURE() << "cannot write " << path(name);
    return path(name);
  }

  // The bytes of the file `name`; "" when it cannot be read.
  std::string read(const std::string& name) const {
    std::ifstream file(at(name), std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
  }

 private:
  std::filesystem::path at(const std::string& name) const {
#ifdef _WIN32
    return folder_ / wideFrom(name);
#else
    return folder_ / name;
#endif
  }

  const std::filesystem::path folder_;
};

}  // namespace marvolin::test
