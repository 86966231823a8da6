// The settings file: its place, its format, reading it leniently and writing
// it atomically.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "error.h"
#include "platform/config_dir.h"
#include "platform/files.h"
#include "platform/stdio.h"
#include "settings/config.h"
#include "text/field_match.h"
#include "text/json_top.h"
#include "text/json_write.h"

namespace marvolin {
namespace {

// The bytes of the settings file; nothing when it does not exist. Throws
// Error when it exists but cannot be read as a regular file. Opening never
// blocks, also not on a named pipe.
std::optional<std::string> readSettingsFile(const std::string& path) {
  fileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw systemError("open", path, errno);
  }
  struct stat info;
  if (::fstat(file.get(), &info) != 0) throw systemError("stat", path, errno);
  if (!S_ISREG(info.st_mode)) throw Error(path + " is geen gewoon bestand");
  return readAll(file, path);
}

// Creates `dir` and its missing parents with owner-only permissions.
void makeFolders(const std::string& dir) {
  std::vector<std::string> missing;
  std::string current = dir;
  for (;;) {
    struct stat info;
    if (::stat(current.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) throw systemError("mkdir", current, ENOTDIR);
      break;
    }
    if (errno != ENOENT) throw systemError("stat", current, errno);
    missing.push_back(current);
    const std::string parent = folderOf(current);
    if (parent == current) break;
    current = parent;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) throw systemError("mkdir", *it, errno);
  }
}

// Writes `bytes` to a new file beside `target`, flushes it to disk and
// renames it over `target`, so readers see the old or the new content whole.
void replaceFile(const std::string& target, std::string_view bytes) {
  mode_t mode = 0600;
  struct stat existing;
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    mode = existing.st_mode & 07777;
  }

  std::string temporary = target + ".tmp-XXXXXX";
  fileHandle file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) throw systemError("open", temporary, errno);
  try {
    if (::fchmod(file.get(), mode) != 0) throw systemError("chmod", temporary, errno);
    writeAll(file.get(), bytes, temporary);
    if (::fsync(file.get()) != 0) throw systemError("sync", temporary, errno);
    if (const int code = file.close(); code != 0) throw systemError("close", temporary, code);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
      throw systemError("rename", temporary + " " + target, errno);
    }
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }

  // Make the rename itself durable; a failure here loses nothing already written.
  fileHandle folder(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
}

// Renames `from` to `to` unless `to` exists. Returns false when it exists.
bool renameIfFree(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) throw systemError("rename", from + " " + to, errno);
  // File systems without an exclusive rename: check first.
  struct stat info;
  if (::lstat(to.c_str(), &info) == 0) return false;
  if (::rename(from.c_str(), to.c_str()) != 0) throw systemError("rename", from + " " + to, errno);
  return true;
}

std::string utcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

}  // namespace

std::string configPath() {
  return userConfigDir() + pathSeparator + "marvolin" + pathSeparator + "config.json";
}

std::string encodeConfig(const Config& config) {
  std::string out = "{";
  bool first = true;
  const auto member = [&](std::string_view key) {
    out += first ? "\n  " : ",\n  ";
    first = false;
    appendJSONString(out, key);
    out += ": ";
  };
  const auto text = [&](std::string_view key, const std::string& value) {
    if (value.empty()) return;
    member(key);
    appendJSONString(out, value);
  };
  text("api_key", config.APIKey);
  text("mailbox", config.Mailbox);
  text("base_url", config.BaseURL);
  if (config.LastUpdateCheck != 0) {
    member("last_update_check");
    out += std::to_string(config.LastUpdateCheck);
  }
  text("latest_version", config.LatestVersion);
  out += first ? "}" : "\n}";
  return out;
}

loadedConfig decodeConfig(std::string_view bytes) {
  const topLevelJSON document = scanTopLevel(bytes);
  loadedConfig result;
  if (document.type != topLevelJSON::shape::object) {
    result.damaged = true;
    return result;
  }
  static constexpr std::string_view keys[] = {"api_key", "mailbox", "base_url", "last_update_check",
                                              "latest_version"};
  Config& config = result.config;
  // Each member sets its field, replacing what an earlier one set; a value of
  // the wrong type leaves the field empty.
  for (const topMember& member : document.members) {
    const std::string text = member.type == topMember::kind::text ? member.text : std::string();
    switch (matchField(member.key, keys)) {
      case 0:
        config.APIKey = text;
        break;
      case 1:
        config.Mailbox = text;
        break;
      case 2:
        config.BaseURL = text;
        break;
      case 3:
        config.LastUpdateCheck = member.type == topMember::kind::integer ? member.integer : 0;
        break;
      case 4:
        config.LatestVersion = text;
        break;
    }
  }
  return result;
}

loadedConfig loadConfigChecked() {
  std::string path;
  try {
    path = configPath();
  } catch (const Error&) {
    return {};
  }
  std::optional<std::string> bytes;
  try {
    bytes = readSettingsFile(path);
  } catch (const Error&) {
    return {Config{}, true};
  }
  if (!bytes) return {};
  return decodeConfig(*bytes);
}

Config loadConfig() { return loadConfigChecked().config; }

void saveConfig(const Config& config) {
  const std::string path = configPath();
  makeFolders(folderOf(path));
  replaceFile(resolveLinks(path), encodeConfig(config));
}

std::string setAsideFile(const std::string& path, std::string_view stamp) {
  const std::string base = path + ".bak-" + std::string(stamp);
  for (int attempt = 1;; ++attempt) {
    const std::string candidate = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    if (renameIfFree(path, candidate)) return candidate;
  }
}

std::string setAsideDamagedConfig() {
  const std::string path = configPath();
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) return {};  // already gone
  std::string kept;
  try {
    kept = setAsideFile(path, utcStamp());
  } catch (const Error& error) {
    throw Error("onleesbaar configbestand kon niet bewaard worden", error);
  }
  writeErr("let op: onleesbaar configbestand bewaard als " + kept + "\n");
  return kept;
}

}  // namespace marvolin
