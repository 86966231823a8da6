#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "result.h"

namespace marvolin {

// The settings record kept in config.json. Empty texts and a zero number mean
// the setting is absent.
struct Config {
  std::string APIKey;                // "api_key"
  std::string Mailbox;               // "mailbox"
  std::string BaseURL;               // "base_url"
  std::int64_t LastUpdateCheck = 0;  // "last_update_check", seconds since 1970
  std::string LatestVersion;         // "latest_version"
};

// $MARVOLIN_CONFIG_DIR/config.json when that variable is set and not empty,
// else <user configuration folder>/marvolin/config.json; or why there is
// none (the system names no configuration folder): nothing to read then,
// and nowhere to write.
result<std::string> configPath();

// Reads the settings: whatever cannot be read stays empty. Throws Error
// "instellingen in <folder> zijn niet privé; ..." when others could change
// the settings (see loadConfigChecked).
Config loadConfig();

// What a read of the settings file found.
struct loadedConfig {
  Config config;
  // The file exists but does not decode: it is not a regular file, is larger
  // than 1 MiB, is not valid JSON (nesting deeper than maxJSONDepth
  // included) or holds a JSON value other than an object (null included).
  // Members of the wrong type inside an object do not count. Saving `config`
  // over such a file would lose what it holds.
  bool damaged = false;
  // The file exists but a system error kept it from being read (permission
  // denied, an I/O error, too many open files): "open <path>: Permission
  // denied" and the like. What it holds is unknown, so nothing may replace it.
  std::optional<Error> unreadable;
};

// loadConfig, also telling whether the file was damaged or unreadable. A
// missing file or an unknown configuration folder is neither. Every read of
// the settings passes here: before anything is read it throws Error
// "instellingen in <folder> zijn niet privé; herstel met: chmod 700 <folder>
// && chmod 600 <file>" when the settings folder or the file (symbolic links
// followed) may be written by others or belongs to another user than the
// one running the program or root (othersMayChange).
loadedConfig loadConfigChecked();

// Decodes the bytes of a settings file: members matched to the fields by
// matchField, a later member replacing an earlier one; wrong types and null
// leave a field empty.
loadedConfig decodeConfig(std::string_view bytes);

// For changes the user asked for ("auth login", "config set") after
// loadConfigChecked reported a damaged file: renames the file to
// "config.json.bak-<UTC time as 20261216T230102Z>" beside it (adding "-2",
// "-3", ... when that name is taken, never replacing a file) and says so on
// standard error. Returns the new path. Throws Error when the file cannot be
// moved, so that nothing overwrites it.
std::string setAsideDamagedConfig();

// Renames `path` to "<path>.bak-<stamp>", or to "<path>.bak-<stamp>-2", "-3",
// ... when that name is taken, never replacing an existing file. Returns the
// new path; throws Error with the system's message when the rename fails.
std::string setAsideFile(const std::string& path, std::string_view stamp);

// What changeConfig does with a settings file that does not decode.
enum class damagedConfig {
  setAside,  // moves it aside (setAsideDamagedConfig) and writes anew: the user asked
  keep,      // leaves it exactly as it is and writes nothing
};

// How long changeConfig waits for another run's change to end.
inline constexpr std::chrono::seconds settingsLockPatience{10};

// Changes the settings file so that no other run of the program comes
// between the read and the write: under the settings folder's lock
// (folderLock; the folder is made first when missing) it reads the file,
// lets `change` change the record and saves it. Returns false when nothing
// was written because the file did not decode and `whenDamaged` keeps it.
// Throws Error "configbestand is bezet door een ander marvolin-proces" when
// the lock was not had within `patience`, "kan configbestand niet lezen: "
// and the system's error when the file could not be read (nothing is
// written then), and what saving throws.
bool changeConfig(const std::function<void(Config&)>& change, damagedConfig whenDamaged,
                  std::chrono::milliseconds patience = settingsLockPatience);

// Writes the whole record atomically (0600 file, 0700 folder when created; an
// existing file keeps its mode). Throws Error with the system's message.
void saveConfig(const Config& config);

// The exact bytes saveConfig writes.
std::string encodeConfig(const Config& config);

}  // namespace marvolin
