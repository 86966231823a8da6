#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace marvolin {

// The settings record kept in config.json. Empty texts and a zero number mean
// the setting is absent.
struct Config {
  std::string APIKey;               // "api_key"
  std::string Mailbox;              // "mailbox"
  std::string BaseURL;              // "base_url"
  std::int64_t LastUpdateCheck = 0; // "last_update_check", seconds since 1970
  std::string LatestVersion;        // "latest_version"
};

// <user configuration folder>/marvolin/config.json. Throws Error when the
// system names no configuration folder.
std::string configPath();

// Reads the settings; never fails: whatever cannot be read stays empty.
Config loadConfig();

// Writes the whole record atomically (0600 file, 0700 folder when created; an
// existing file keeps its mode). Throws Error with the system's message.
void saveConfig(const Config& config);

// The exact bytes saveConfig writes.
std::string encodeConfig(const Config& config);

// API key: the option, else $MARVOLIN_API_KEY, else the settings file.
// Throws Error when none gives one.
std::string resolveKey(std::string_view option);

// Mailbox code: the option, else $MARVOLIN_MAILBOX, else the settings file.
// Throws Error when none gives one.
std::string resolveMailbox(std::string_view option);

// API base URL without trailing "/": the option, else $MARVOLIN_BASE_URL,
// else the settings file, else the built-in default.
std::string resolveBaseURL(std::string_view option);

}  // namespace marvolin
