#include "update/feed.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <sstream>

#include "api/http_session.h"
#include "error.h"
#include "text/json_indent.h"

namespace marvolin {
namespace {

using json = nlohmann::json;

// The reader's message without its "[json.exception.…] " tag.
std::string readerMessage(const std::string& what) {
  if (what.starts_with("[json.exception.")) {
    if (const auto end = what.find("] "); end != std::string::npos) return what.substr(end + 2);
  }
  return what;
}

// A first pass over the document that builds nothing: it stops at the end of
// the first value and refuses nesting deeper than maxJSONDepth, so that the
// decoding pass only ever sees documents of a bounded depth.
class depthGuard {
 public:
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  bool number_float(json::number_float_t, const json::string_t&) { return true; }
  bool string(json::string_t&) { return true; }
  bool binary(json::binary_t&) { return true; }
  bool key(json::string_t&) { return true; }
  bool start_object(std::size_t) { return open(); }
  bool start_array(std::size_t) { return open(); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    problem = readerMessage(e.what());
    return false;
  }

  std::string problem;

 private:
  bool open() {
    if (++depth_ <= maxJSONDepth) return true;
    problem = "JSON is dieper genest dan " + std::to_string(maxJSONDepth) + " niveaus";
    return false;
  }
  bool close() {
    --depth_;
    return true;
  }
  int depth_ = 0;
};

const json* member(const json& object, std::string_view key) {
  if (const auto it = object.find(key); it != object.end()) return &*it;
  for (const auto& [name, value] : object.items()) {
    if (name.size() != key.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < key.size() && same; ++i) {
      const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      };
      same = lower(name[i]) == lower(key[i]);
    }
    if (same) return &value;
  }
  return nullptr;
}

[[noreturn]] void wrongType(std::string_view where, std::string_view expected, const json& value) {
  throw Error("latest.json: " + std::string(where) + " heeft het verkeerde type (" +
              value.type_name() + " in plaats van " + std::string(expected) + ")");
}

void takeText(const json& object, std::string_view key, std::string& field) {
  const json* value = member(object, key);
  if (value == nullptr || value->is_null()) return;
  if (!value->is_string()) wrongType("\"" + std::string(key) + "\"", "string", *value);
  field = value->get<std::string>();
}

void takeTextMap(const json& object, std::string_view key,
                 std::map<std::string, std::string>& field) {
  const json* value = member(object, key);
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

  depthGuard guard;
  if (!json::sax_parse(body.begin(), body.end(), &guard, json::input_format_t::json,
                       /*strict=*/false)) {
    throw Error(guard.problem.empty() ? "latest.json is geen geldige JSON" : guard.problem);
  }

  // The same first value again, now into a tree; the guard has bounded its depth.
  json document;
  try {
    std::istringstream in{std::string(body)};
    in >> document;
  } catch (const json::exception& e) {
    throw Error(readerMessage(e.what()));
  }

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
