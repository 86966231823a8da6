// The settings file: its place, its format, reading it leniently and writing
// it atomically.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "error.h"
#include "json/field_match.h"
#include "json/json_top.h"
#include "json/json_write.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/config_dir.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "platform/ownership.h"
#include "platform/stdio.h"
#include "settings/config_file.h"

namespace marvolin {
namespace {

// Settings are a few short lines: a larger file is no settings file.
constexpr std::uint64_t kMaxSettingsBytes = 1024 * 1024;

// The bytes of the settings file; nothing when it does not exist. Throws
// systemError when the system does not let it be read, and Error when it is
// no regular file or is larger than kMaxSettingsBytes. Opening never blocks,
// also not on a named pipe.
std::optional<std::string> readSettingsFile(const std::string& path) {
  const Error noRegularFile(path + " is geen gewoon bestand");
  std::optional<fileHandle> file;
  try {
    file = openExisting(path);
  } catch (const systemError& e) {
    // Windows does not open a folder as a file at all (the error says "is a
    // directory"): it is refused as a folder, as elsewhere, not as a file
    // the system would not let be read.
    if (e.code() == EISDIR) throw noRegularFile;
    throw;
  }
  if (!file) return std::nullopt;
  if (kindOf(*file, path) != fileKind::regular) throw noRegularFile;
  if (identityOf(*file, path).size > kMaxSettingsBytes) throw Error(path + " is te groot");
  std::string bytes = readAll(*file, path);
  // A file that grew while it was read counts as too large all the same.
  if (bytes.size() > kMaxSettingsBytes) throw Error(path + " is te groot");
  return bytes;
}

// Writes `bytes` to a new file beside `target`, flushes it to disk and
// renames it over `target`, so readers see the old or the new content whole.
// A new file is for the owner only; an existing one keeps its permissions.
void replaceFile(const std::string& target, std::string_view bytes) {
  atomicFile file(target, {target + ".tmp-", 0600, {}});
  file.write(bytes);
  file.commit();
}

// Settings that another local user could change are not used: through
// base_url they could send the API key to a server of their choosing. Both
// the folder (where the file could be replaced) and the file that is read
// count; what does not exist yet is made private when it is made.
void checkPrivate(const std::string& path) {
  const std::string folder = folderOf(path);
  if (othersMayChange(folder) || othersMayChange(path)) {
    throw Error("instellingen in " + folder + " zijn niet privé; herstel met: chmod 700 " + folder +
                " && chmod 600 " + path);
  }
}

std::string utcStamp() {
  const std::tm parts = utcTime(std::time(nullptr));
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

}  // namespace

result<std::string> configPath() {
  // MARVOLIN_CONFIG_DIR names the settings folder itself, for a run that
  // keeps its settings elsewhere (tests, a second account, a system that
  // moves the user's folders).
  const std::string chosen = environmentValue("MARVOLIN_CONFIG_DIR");
  if (!chosen.empty()) return joinPath({chosen, "config.json"});
  const result<std::string> folder = userConfigDir();
  if (!folder) return folder.error();
  return joinPath({*folder, "marvolin", "config.json"});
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
  const result<std::string> path = configPath();
  if (!path) return {};
  checkPrivate(*path);
  std::optional<std::string> bytes;
  try {
    bytes = readSettingsFile(*path);
  } catch (const systemError& error) {
    return {.config = {}, .damaged = false, .unreadable = error};
  } catch (const Error&) {
    return {.config = {}, .damaged = true, .unreadable = std::nullopt};
  }
  if (!bytes) return {};
  return decodeConfig(*bytes);
}

Config loadConfig() { return loadConfigChecked().config; }

bool changeConfig(const std::function<void(Config&)>& change, damagedConfig whenDamaged,
                  std::chrono::milliseconds patience) {
  const std::string path = configPath().value();
  const std::string folder = folderOf(path);
  makePrivateFolders(folder);
  const std::optional<folderLock> lock = folderLock::acquire(folder, patience);
  if (!lock) throw Error("configbestand is bezet door een ander marvolin-proces");

  loadedConfig loaded = loadConfigChecked();
  if (loaded.unreadable) throw Error("kan configbestand niet lezen", *loaded.unreadable);
  if (loaded.damaged) {
    if (whenDamaged == damagedConfig::keep) return false;
    setAsideDamagedConfig();
  }
  change(loaded.config);
  saveConfig(loaded.config);
  return true;
}

void saveConfig(const Config& config) {
  const std::string path = configPath().value();
  makePrivateFolders(folderOf(path));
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
  const std::string path = configPath().value();
  if (nothingAt(path)) return {};  // already gone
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
