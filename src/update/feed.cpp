#include "update/feed.h"

#include <nlohmann/json.hpp>

#include <optional>

#include "api/http_session.h"
#include "error.h"
#include "text/json_read.h"

namespace marvolin {
namespace {

using json = nlohmann::json;

[[noreturn]] void wrongType(std::string_view where, std::string_view expected, const json& value) {
  throw Error("latest.json: " + std::string(where) + " heeft het verkeerde type (" +
              value.type_name() + " in plaats van " + std::string(expected) + ")");
}

void takeText(const json& object, std::string_view key, std::string& field) {
  const json* value = findMember(object, key);
  if (value == nullptr || value->is_null()) return;
  if (!value->is_string()) wrongType("\"" + std::string(key) + "\"", "string", *value);
  field = value->get<std::string>();
}

void takeTextMap(const json& object, std::string_view key,
                 std::map<std::string, std::string>& field) {
  const json* value = findMember(object, key);
  if (value == nullptr || value->is_null()) return;
  if (!value->is_object()) wrongType("\"" + std::string(key) + "\"", "object", *value);
  for (const auto& [name, entry] : value->items()) {
    if (entry.is_null()) {
      field[name].clear();
    } else if (entry.is_string()) {
      field[name] = entry.get<std::string>();
    } else {
      wrongType("\"" + std::string(key) + "\"." + name, "string", entry);
    }
  }
}

}  // namespace

std::string trimSite(std::string_view site) {
  while (!site.empty() && site.back() == '/') site.remove_suffix(1);
  return std::string(site);
}

latestInfo decodeLatest(std::string_view body) {
  body = body.substr(0, maxFeedBytes);

  const json document = parseJSON(body, jsonExtent::firstValue);

  latestInfo info;
  if (document.is_null()) return info;
  if (!document.is_object()) wrongType("het document", "object", document);
  takeText(document, "version", info.Version);
  takeText(document, "base_url", info.BaseURL);
  takeTextMap(document, "downloads", info.Downloads);
  takeTextMap(document, "sha256", info.SHA256);
  return info;
}

latestInfo fetchLatest(std::string_view site, std::chrono::milliseconds limit) {
  const std::string url = trimSite(site) + "/latest.json";
  httpSession session(limit);
  // A plain GET: no headers of the program, and not the transport's own "Accept" either.
  const httpRequest request{"GET", url, {"Accept:"}, std::nullopt};

  std::string body;
  const httpOutcome outcome = session.perform(request, [&body](int status, std::string_view chunk) {
    if (status != 200) return false;  // only the status of a failed answer matters
    body.append(chunk.substr(0, maxFeedBytes - body.size()));
    return body.size() < maxFeedBytes;
  });
  outcome.throwIfFailed();
  if (outcome.status != 200) {
    throw Error("HTTP " + std::to_string(outcome.status) + " bij ophalen latest.json");
  }

  latestInfo info = decodeLatest(body);
  if (info.Version.empty()) throw Error("geen versie in latest.json");
  return info;
}

}  // namespace marvolin
