// decodeConfig over any bytes of a settings file: the file is damaged exactly
// when it is not one valid JSON object (numbers too large for a double
// included); otherwise every member whose key
// matches a setting (exactly, or else in another ASCII letter case) sets it,
// the later member winning, a value of the wrong type or null setting it
// empty. A decoded record, encoded and decoded again, is the same record.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_reference.h"
#include "settings/config_file.h"

namespace {

using fuzzcheck::event;
using marvolin::Config;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The setting a key names: the first equal to it, else the first equal but
// for ASCII letter case.
std::optional<std::size_t> settingOf(std::string_view key) {
  static constexpr std::string_view names[] = {"api_key", "mailbox", "base_url",
                                               "last_update_check", "latest_version"};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    if (names[i] == key) return i;
  }
  for (std::size_t i = 0; i < std::size(names); ++i) {
    if (names[i].size() != key.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < key.size(); ++k) same = same && lower(names[i][k]) == lower(key[k]);
    if (same) return i;
  }
  return std::nullopt;
}

// The record the members of an object, as nlohmann's events, give.
Config expectedConfig(const std::vector<event>& events) {
  Config config;
  std::string* texts[] = {&config.APIKey, &config.Mailbox, &config.BaseURL, nullptr,
                          &config.LatestVersion};
  for (std::size_t at = 1; events.at(at).type != event::kind::endObject;) {
    const std::optional<std::size_t> setting = settingOf(events.at(at++).text);
    const event& value = events.at(at);
    at = fuzzcheck::afterValue(events, at);
    if (!setting) continue;
    if (*setting != 3) {
      *texts[*setting] = value.type == event::kind::string ? value.text : std::string();
    } else if (value.huge) {
      // A number too large for a double is valid, and of the wrong type.
      config.LastUpdateCheck = 0;
    } else if (value.type == event::kind::integer) {
      config.LastUpdateCheck = value.integer;
    } else if (value.type == event::kind::unsignedInteger &&
               value.unsignedInteger <=
                   static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      config.LastUpdateCheck = static_cast<std::int64_t>(value.unsignedInteger);
    } else {
      config.LastUpdateCheck = 0;
    }
  }
  return config;
}

bool same(const Config& a, const Config& b) {
  return a.APIKey == b.APIKey && a.Mailbox == b.Mailbox && a.BaseURL == b.BaseURL &&
         a.LastUpdateCheck == b.LastUpdateCheck && a.LatestVersion == b.LatestVersion;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const marvolin::loadedConfig first = marvolin::decodeConfig(bytes);
  // Numbers too large for a double are valid in a settings file (in members
  // it ignores, and of the wrong type in a setting).
  const fuzzcheck::reference ref = fuzzcheck::referenceOf(bytes, true);
  const bool object =
      ref.valid && !ref.tooDeep && ref.events.front().type == event::kind::startObject;
  FUZZ_CHECK(first.damaged == !object);
  FUZZ_CHECK(same(first.config, object ? expectedConfig(ref.events) : Config{}));
  if (first.damaged) return 0;

  const std::string encoded = marvolin::encodeConfig(first.config);
  FUZZ_CHECK(nlohmann::json::accept(encoded));
  const marvolin::loadedConfig second = marvolin::decodeConfig(encoded);
  FUZZ_CHECK(!second.damaged);
  FUZZ_CHECK(same(second.config, first.config));
  FUZZ_CHECK(marvolin::encodeConfig(second.config) == encoded);
  return 0;
}
