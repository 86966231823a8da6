#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness/process.h"

namespace marvolin::test {

// A private world for runs of the real program (not to be confused with
// marvolin-sandbox, the offline service): a temporary folder holding
// the configuration home, the home folder and the working folder, and a clean
// environment (no MARVOLIN_* and no proxy variables unless a test sets them).
// The settings file starts with "last_update_check" set to now, so no run
// looks for updates.
class TestWorld {
 public:
  TestWorld();
  ~TestWorld();
  TestWorld(const TestWorld&) = delete;
  TestWorld& operator=(const TestWorld&) = delete;

  // Runs the program with these words; standard input is empty unless given.
  RunResult run(const std::vector<std::string>& args,
                std::optional<std::string> input = std::nullopt) const;

  // Runs the program with these words and further options (standard
  // output, the user); the environment, working folder and user are the
  // world's.
  RunResult runWith(const std::vector<std::string>& args, RunOptions options) const;

  // Gives everything in the world, as it is now, to user 65534 and makes
  // every later run run as that user. Call it again after adding files.
  void runAsUnprivilegedUser();

  // Limits the open files of later runs (RLIMIT_NOFILE); none: the test's own.
  void limitOpenFiles(std::optional<unsigned long> count) { openFiles_ = count; }

  // Sets or removes an environment variable for later runs.
  void setEnv(const std::string& name, const std::string& value) { env_[name] = value; }
  void unsetEnv(const std::string& name) { env_.erase(name); }
  const std::map<std::string, std::string>& env() const { return env_; }

  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& configHome() const { return configHome_; }
  const std::filesystem::path& home() const { return home_; }
  // The working folder of every run; relative paths in tests refer to it.
  const std::filesystem::path& workDir() const { return workDir_; }
  // The program's settings file.
  std::filesystem::path settingsFile() const { return configHome_ / "marvolin" / "config.json"; }

  // Writes or reads a file; relative paths are taken in the working folder.
  std::filesystem::path writeFile(const std::filesystem::path& path,
                                  const std::string& content) const;
  std::string readFile(const std::filesystem::path& path) const;
  bool exists(const std::filesystem::path& path) const;

  // Replaces the settings file with exactly these bytes.
  void writeSettings(const std::string& content) const;

 private:
  std::filesystem::path resolve(const std::filesystem::path& path) const;

  std::filesystem::path root_, configHome_, home_, workDir_;
  std::optional<unsigned long> openFiles_;
  std::map<std::string, std::string> env_;
  bool unprivileged_ = false;
};

// The current time in whole seconds since 1970.
long long nowSeconds();

// Writes `bytes` over the start of the file at `path` without changing its
// size, as a program that rewrites its output in place does, and again until
// the file's change time differs from what it was: two changes within one
// tick of the file system's clock look alike.
void rewriteInPlace(const std::filesystem::path& path, const std::string& bytes);

}  // namespace marvolin::test
