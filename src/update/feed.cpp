#include "update/feed.h"

#include <optional>

#include "api/http_session.h"
#include "error.h"
#include "text/field_match.h"
#include "text/json_reader.h"

namespace marvolin {
namespace {

// A member's value as far as the feed needs it: its kind, and its text when
// it is a string.
struct feedValue {
  jsonKind kind = jsonKind::none;  // none: no such member
  std::string text;
};

// A member whose value should be an object of texts.
struct feedMap {
  jsonKind kind = jsonKind::none;  // none: no such member
  std::map<std::string, feedValue> entries;
};

const char* kindName(jsonKind kind) {
  switch (kind) {
    case jsonKind::null:
      return "null";
    case jsonKind::boolean:
      return "boolean";
    case jsonKind::number:
      return "number";
    case jsonKind::string:
      return "string";
    case jsonKind::array:
      return "array";
    case jsonKind::object:
      return "object";
    case jsonKind::none:
      break;
  }
  return "";
}

[[noreturn]] void wrongType(std::string_view where, std::string_view expected, jsonKind found) {
  throw Error("latest.json: " + std::string(where) + " heeft het verkeerde type (" +
              kindName(found) + " in plaats van " + std::string(expected) + ")");
}

bool readValue(jsonReader& reader, feedValue& value) {
  value = {reader.peek(), {}};
  if (value.kind != jsonKind::string) return reader.skipValue();
  std::string_view text;
  if (!reader.readString(text)) return false;
  value.text = text;
  return true;
}

// Keeps the entries of an object as they are named, the last of a name
// given twice.
bool readMap(jsonReader& reader, feedMap& map) {
  map.entries.clear();
  map.kind = reader.peek();
  if (map.kind != jsonKind::object) return reader.skipValue();
  reader.enterObject();
  std::string_view name;
  while (reader.nextMember(name)) {
    if (!readValue(reader, map.entries[std::string(name)])) return false;
  }
  return !reader.failed();
}

void takeText(const feedValue& value, std::string_view key, std::string& field) {
  if (value.kind == jsonKind::none || value.kind == jsonKind::null) return;
  if (value.kind != jsonKind::string)
    wrongType("\"" + std::string(key) + "\"", "string", value.kind);
  field = value.text;
}

void takeTextMap(const feedMap& map, std::string_view key,
                 std::map<std::string, std::string>& field) {
  if (map.kind == jsonKind::none || map.kind == jsonKind::null) return;
  if (map.kind != jsonKind::object) wrongType("\"" + std::string(key) + "\"", "object", map.kind);
  for (const auto& [name, entry] : map.entries) {
    if (entry.kind == jsonKind::null) {
      field[name].clear();
    } else if (entry.kind == jsonKind::string) {
      field[name] = entry.text;
    } else {
      wrongType("\"" + std::string(key) + "\"." + name, "string", entry.kind);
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

  // The whole first value is read before any type is judged, so that text
  // that is not JSON is reported as such.
  static constexpr std::string_view keys[] = {"version", "base_url", "downloads", "sha256"};
  feedValue version, baseURL;
  feedMap downloads, sha256;
  jsonReader reader(body);
  const jsonKind document = reader.peek();
  if (document == jsonKind::object) {
    reader.enterObject();
    std::string_view name;
    while (reader.nextMember(name)) {
      switch (matchField(name, keys)) {
        case 0:
          readValue(reader, version);
          break;
        case 1:
          readValue(reader, baseURL);
          break;
        case 2:
          readMap(reader, downloads);
          break;
        case 3:
          readMap(reader, sha256);
          break;
        default:
          reader.skipValue();
      }
    }
  } else {
    reader.skipValue();
  }
  if (reader.failed()) throw Error(reader.problem());

  latestInfo info;
  if (document == jsonKind::null) return info;
  if (document != jsonKind::object) wrongType("het document", "object", document);
  takeText(version, "version", info.Version);
  takeText(baseURL, "base_url", info.BaseURL);
  takeTextMap(downloads, "downloads", info.Downloads);
  takeTextMap(sha256, "sha256", info.SHA256);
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
