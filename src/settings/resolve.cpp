// Which API key, mailbox, base URL and time limit apply: option,
// environment, settings file, default.
#include <cstdint>

#include "build_info.h"
#include "error.h"
#include "platform/environment.h"
#include "settings/config_file.h"
#include "settings/resolve.h"
#include "text/clip.h"
#include "text/quote.h"

namespace marvolin {
namespace {

std::string withoutTrailingSlashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

void checkAPIKey(std::string_view key) {
  for (const char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    // Only bytes below 0x20 and DEL are refused; bytes from 0x80 up pass, so a key may hold UTF-8.
    if (byte < 0x20 || byte == 0x7F) {
      throw Error("ongeldige API-key: bevat een stuurteken (zoals een regeleinde)");
    }
  }
}

std::string resolveKey(std::string_view option) {
  std::string key(option);
  if (key.empty()) key = environmentValue("MARVOLIN_API_KEY");
  if (key.empty()) key = loadConfig().APIKey;
  if (key.empty()) {
    throw Error("geen API-key gevonden; run 'marvolin auth login' of zet $MARVOLIN_API_KEY");
  }
  // The check runs after a source is chosen, so a key from the option, the environment or the
  // settings file is checked alike.
  checkAPIKey(key);
  return key;
}

std::optional<std::string> configuredMailbox(std::string_view option) {
  std::string mailbox(option);
  if (mailbox.empty()) mailbox = environmentValue("MARVOLIN_MAILBOX");
  if (mailbox.empty()) mailbox = loadConfig().Mailbox;
  if (mailbox.empty()) return std::nullopt;
  return mailbox;
}

std::string resolveMailbox(std::string_view option) {
  std::optional<std::string> mailbox = configuredMailbox(option);
  if (!mailbox) {
    throw Error(
        "geen mailbox opgegeven; gebruik --mailbox of 'marvolin config set mailbox <CODE>'");
  }
  return std::move(*mailbox);
}

std::string resolveBaseURL(std::string_view option) {
  if (!option.empty()) return withoutTrailingSlashes(std::string(option));
  if (std::string url = environmentValue("MARVOLIN_BASE_URL"); !url.empty()) {
    return withoutTrailingSlashes(std::move(url));
  }
  // The settings file is read only when neither the option nor the environment gives a URL; each
  // source is trimmed, but the built-in default is returned as it is.
  if (std::string url = loadConfig().BaseURL; !url.empty()) {
    return withoutTrailingSlashes(std::move(url));
  }
  return std::string(defaultBaseURL);
}

std::optional<std::chrono::seconds> parseTimeLimit(std::string_view value) {
  constexpr std::int64_t kMaxSeconds = 86400;  // one day
  if (value.empty()) return std::nullopt;
  std::int64_t seconds = 0;
  for (char c : value) {
    // Any non-digit, including a sign or a space, gives 0, which is then refused. The size test
    // before each digit stops the number growing without bound: for "99999999" the seventh digit
    // finds 999999 above 86400 and gives 0. For "864000", 86400 passes the test, the last digit
    // makes 864000, and the range check then refuses it.
    if (c < '0' || c > '9' || seconds > kMaxSeconds) {
      seconds = 0;
      break;
    }
    seconds = seconds * 10 + (c - '0');
  }
  if (seconds < 1 || seconds > kMaxSeconds) {
    throw Error("ongeldige MARVOLIN_TIMEOUT: " + quote(clipped(value)));
  }
  return std::chrono::seconds(seconds);
}

std::optional<std::chrono::seconds> resolveTimeLimit() {
  return parseTimeLimit(environmentValue("MARVOLIN_TIMEOUT"));
}

}  // namespace marvolin
