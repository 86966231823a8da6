#include "update/feed.h"

#include <optional>

#include "api/answer_checks.h"
#include "api/http_session.h"
#include "error.h"
#include "json/field_match.h"
#include "json/json_reader.h"
#include "text/clip.h"
#include "text/shown_text.h"
#include "text/url_parts.h"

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

// "<where> heeft het verkeerde type (<found> in plaats van <expected>)".
std::string wrongType(std::string_view where, std::string_view expected, jsonKind found) {
  return std::string(where) + " heeft het verkeerde type (" + kindName(found) + " in plaats van " +
         std::string(expected) + ")";
}

[[noreturn]] void throwWrongType(std::string_view where, std::string_view expected,
                                 jsonKind found) {
  throw Error("latest.json: " + wrongType(where, expected, found));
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
// given twice. A second object for the same member adds its entries to those
// of the first; null empties the map.
bool readMap(jsonReader& reader, feedMap& map) {
  map.kind = reader.peek();
  if (map.kind != jsonKind::object) {
    if (map.kind == jsonKind::null) map.entries.clear();
    return reader.skipValue();
  }
  reader.enterObject();
  std::string_view name;
  while (reader.nextMember(name)) {
    if (!readValue(reader, map.entries[std::string(name)])) return false;
  }
  return !reader.failed();
}

void takeText(const feedValue& value, std::string_view key, std::string& field) {
  if (value.kind == jsonKind::none || value.kind == jsonKind::null) return;
  if (value.kind != jsonKind::string) {
    throwWrongType("\"" + std::string(key) + "\"", "string", value.kind);
  }
  field = value.text;
}

// Fills `field` from an object of texts (a null entry reads as empty).
// Returns why `map` is no such object, with nothing filled; empty when it is
// one, or absent, or null.
std::string takeTextMap(const feedMap& map, std::string_view key,
                        std::map<std::string, std::string>& field) {
  if (map.kind == jsonKind::none || map.kind == jsonKind::null) return {};
  const std::string where = "\"" + std::string(key) + "\"";
  if (map.kind != jsonKind::object) return wrongType(where, "object", map.kind);
  for (const auto& [name, entry] : map.entries) {
    if (entry.kind != jsonKind::null && entry.kind != jsonKind::string) {
      // The name comes from the feed: shown harmlessly, the message stays one line.
      return wrongType(where + "." + shownText(clipped(name)), "string", entry.kind);
    }
  }
  for (const auto& [name, entry] : map.entries) field[name] = entry.text;
  return {};
}

}  // namespace

bool isPlainHTTP(std::string_view site) { return hasScheme(site, "http://"); }

std::string trimSite(std::string_view site) {
  while (!site.empty() && site.back() == '/') site.remove_suffix(1);
  return std::string(site);
}

latestInfo decodeLatest(std::string_view body) {
  body = body.substr(0, maxFeedBytes);

  // The whole first value is read before any type is judged, so that text
  // that is not JSON is reported as such.
  static constexpr std::string_view keys[] = {"version", "base_url", "downloads", "sha256",
                                              "signatures"};
  feedValue version, baseURL;
  feedMap downloads, sha256, signatures;
  jsonReader reader(body, hugeNumbers::allowed);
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
        case 4:
          readMap(reader, signatures);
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
  if (document != jsonKind::object) throwWrongType("het document", "object", document);
  takeText(version, "version", info.Version);
  takeText(baseURL, "base_url", info.BaseURL);
  if (std::string problem = takeTextMap(downloads, "downloads", info.Downloads); !problem.empty()) {
    throw Error("latest.json: " + problem);
  }
  // What the download is checked against only matters to an install.
  const auto inFeed = [](std::string problem) {
    return problem.empty() ? problem : "latest.json: " + problem;
  };
  info.SHA256Problem = inFeed(takeTextMap(sha256, "sha256", info.SHA256));
  info.SignaturesProblem = inFeed(takeTextMap(signatures, "signatures", info.Signatures));
  return info;
}

latestInfo fetchLatest(std::string_view site, std::chrono::milliseconds limit) {
  const std::string url = trimSite(site) + "/latest.json";
  httpSession session(limit);
  // A plain GET: no headers of the program, and not the transport's own
  // "Accept" either. A feed read over https is never redirected to http: the
  // download address and its checksums come from it.
  const httpRequest request{"GET", url, {"Accept:"}, nullptr, !isPlainHTTP(site)};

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
  // A proxy's or portal's page is named as such, not as broken JSON.
  refuseHTMLAnswer(outcome, body);

  latestInfo info = decodeLatest(body);
  if (info.Version.empty()) throw Error("geen versie in latest.json");
  return info;
}

}  // namespace marvolin
