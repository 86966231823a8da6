/*
 * Gives each test its own temporary tree with separate home, configuration and working folders, a
 * settings file and a minimal environment, and runs the program under test inside it. The
 * constructor builds the tree and env_. run and runWith fill a RunOptions with the world's
 * arguments, environment and working folder and then hand it to runProcess. The file helpers
 * resolve relative paths against the working folder, and the destructor removes the whole tree.
 */
#include "harness/test_world.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace marvolin::test {
namespace fs = std::filesystem;

long long nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TestWorld::TestWorld() {
  std::string pattern = (fs::temp_directory_path() / "marvolin-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place with a unique name and creates the folder with
  // mode 0700.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  configHome_ = root_ / "config";
  home_ = root_ / "home";
  workDir_ = root_ / "work";
  fs::create_directories(home_);
  fs::create_directories(workDir_);
  fs::create_directories(configHome_ / "marvolin");
  ::chmod((configHome_ / "marvolin").c_str(), 0700);
  writeSettings("{\n  \"last_update_check\": " + std::to_string(nowSeconds()) + "\n}");

  env_ = {{"PATH", "/usr/local/bin:/usr/bin:/bin"},
          {"HOME", home_.string()},
          {"XDG_CONFIG_HOME", configHome_.string()},
          {"LANG", "C.UTF-8"}};
  // Sanitizer settings reach the program under test too, and so do the
  // emulator's, when the program runs through one.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "WINEPREFIX"}) {
    // Only variables set in the test's own environment are copied; the rest of that environment
    // stays out.
    if (const char* value = std::getenv(name)) env_[name] = value;
  }
  // An emulated Windows replaces the folders a test would move; the settings
  // folder is named directly there, the same one the other runs use.
  if (underLauncher()) env_["MARVOLIN_CONFIG_DIR"] = (configHome_ / "marvolin").string();
}

TestWorld::~TestWorld() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; make them removable first.
  for (auto it = fs::recursive_directory_iterator(root_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Symlinks are skipped because fs::permissions follows them and would change a target outside
    // the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(root_, ignored);
}

RunResult TestWorld::run(const std::vector<std::string>& args,
                         std::optional<std::string> input) const {
  RunOptions options;
  options.input = std::move(input);
  return runWith(args, std::move(options));
}

RunResult TestWorld::runWith(const std::vector<std::string>& args, RunOptions options) const {
  options.args = args;
  options.env = env_;
  options.workDir = workDir_;
  // A run is unprivileged when either the options ask for it or runAsUnprivilegedUser was called;
  // the world's openFiles applies only when the options give none.
  options.unprivileged = options.unprivileged || unprivileged_;
  if (!options.openFiles) options.openFiles = openFiles_;
  return runProcess(programUnderTest(), options);
}

void TestWorld::runAsUnprivilegedUser() {
  constexpr uid_t kNobody = 65534;
  // The chown needs privilege and throws without it; files written after this call keep the test's
  // own owner.
  if (::chown(root_.c_str(), kNobody, kNobody) != 0) throw std::runtime_error("chown failed");
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_)) {
    // lchown changes a symlink itself and not its target, and the iterator does not enter
    // symlinked folders, so nothing outside the tree changes owner.
    if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) {
      throw std::runtime_error("chown failed: " + entry.path().string());
    }
  }
  unprivileged_ = true;
}

fs::path TestWorld::resolve(const fs::path& path) const {
  // "a/b.txt" becomes <root>/work/a/b.txt; an absolute path is used as it stands.
  return path.is_absolute() ? path : workDir_ / path;
}

fs::path TestWorld::writeFile(const fs::path& path, const std::string& content) const {
  const fs::path full = resolve(path);
  if (full.has_parent_path()) fs::create_directories(full.parent_path());
  std::ofstream file(full, std::ios::binary | std::ios::trunc);
  file << content;
  if (!file) throw std::runtime_error("cannot write " + full.string());
  return full;
}

std::string TestWorld::readFile(const fs::path& path) const {
  std::ifstream file(resolve(path), std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + resolve(path).string());
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

bool TestWorld::exists(const fs::path& path) const {
  std::error_code ignored;
  // symlink_status is used, so a dangling symlink still counts as existing.
  return fs::exists(fs::symlink_status(resolve(path), ignored));
}

void TestWorld::writeSettings(const std::string& content) const {
  const fs::path file = settingsFile();
  writeFile(file, content);
  ::chmod(file.c_str(), 0600);
}

void rewriteInPlace(const fs::path& path, const std::string& bytes) {
  const auto changeTime = [&path] {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw std::runtime_error("stat " + path.string());
    return std::pair{info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
  };
  const auto before = changeTime();
  do {
    // Opened for both reading and writing, the file is not truncated: the first bytes.size() bytes
    // are overwritten in place on the same inode, and any longer tail stays.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file << bytes;
    if (!file) throw std::runtime_error("cannot rewrite " + path.string());
    file.close();
    // Writes within one tick of the file system clock can leave the change time unchanged, so the
    // write is repeated after a millisecond's pause until the change time differs.
    if (changeTime() == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (changeTime() == before);
}

}  // namespace marvolin::test
