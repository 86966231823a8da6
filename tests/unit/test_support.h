#pragma once

// What the unit tests share: the system's pieces they need, alike on Linux
// and Windows, and a fixture with a folder of their own.

#include <gtest/gtest.h>
#include <stdlib.h>
#ifndef _WIN32
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "error.h"
#include "platform/files.h"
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

  // The names in the folder, or in the folder `inner` below it.
  std::set<std::string> entries(const std::string& inner = "") const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(at(inner))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

#ifndef _WIN32
  // The permission bits of the file `name`.
  unsigned modeOf(const std::string& name) const { struct stat info { };
    ::stat(path(name).c_str(), &info);
    return info.st_mode & 07777;
  }
#endif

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

// The identity of the file at `path` now, as a check takes it.
inline fileIdentity identityNow(const std::string& path) {
  return identityOf(openForReading(path), path);
}

// Writes `bytes` over the start of the file at `path` without changing its
// size, as a program that rewrites its output in place does, until the file
// system shows another identity (change time) than before: two changes within
// one tick of the file system's clock look alike.
inline void rewriteInPlace(const std::string& path, const std::string& bytes) {
  const fileIdentity before = identityNow(path);
  do {
    std::fstream(path, std::ios::binary | std::ios::in | std::ios::out) << bytes;
    if (identityNow(path) == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (identityNow(path) == before);
}

#ifndef _WIN32
// Sets the process's file-creation mask for as long as it lives, then puts
// the old one back.
class scopedUmask {
 public:
  explicit scopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~scopedUmask() { ::umask(old_); }
  scopedUmask(const scopedUmask&) = delete;
  scopedUmask& operator=(const scopedUmask&) = delete;

 private:
  mode_t old_;
};

// Runs `body` in a child process, as an unprivileged user when `unprivileged`
// and the tests run as root (permissions bind no one else), with `limitBytes`
// as the largest file it may write when not 0. Returns the message of the
// Error it threw, or "".
inline std::string inChild(const std::function<void()>& body, bool unprivileged,
                           rlim_t limitBytes = 0) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string message;
    if (unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      message = "cannot become unprivileged";
    } else {
      if (limitBytes != 0) {
        // A write past the limit then fails with EFBIG instead of a signal.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{limitBytes, limitBytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      try {
        body();
      } catch (const Error& e) {
        message = e.message();
      }
    }
    if (::write(out[1], message.data(), message.size()) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(out[1]);
  std::string message;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return message;
}
#endif

}  // namespace marvolin::test
