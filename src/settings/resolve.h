#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// Which API key, mailbox, base URL and time limit apply: the command's
// option, else the environment, else the settings file, else the default.

namespace marvolin {

// API key: the option, else $MARVOLIN_API_KEY, else the settings file.
// Throws Error when none gives one, or when the key holds a control character
// (checkAPIKey).
std::string resolveKey(std::string_view option);

// Refuses a key that holds a control character (a line break, a NUL, DEL),
// which must never reach a request header or the settings file. The message
// does not show the key.
void checkAPIKey(std::string_view key);

// Mailbox code: the option, else $MARVOLIN_MAILBOX, else the settings file;
// nothing when none gives one.
std::optional<std::string> configuredMailbox(std::string_view option);

// configuredMailbox, for commands that need one: throws Error when none is
// set, saying how to set one.
std::string resolveMailbox(std::string_view option);

// API base URL without trailing "/": the option, else $MARVOLIN_BASE_URL,
// else the settings file, else the built-in default.
std::string resolveBaseURL(std::string_view option);

// The API client's time limit in seconds from $MARVOLIN_TIMEOUT: nothing when
// it is unset or empty, else a whole number from 1 to 86400. Throws
// Error("ongeldige MARVOLIN_TIMEOUT: " + the value in %q form) otherwise.
std::optional<std::chrono::seconds> resolveTimeLimit();

// The same rule for a given value.
std::optional<std::chrono::seconds> parseTimeLimit(std::string_view value);

}  // namespace marvolin
