// decodeLatest over any bytes of a release feed, held to a plain reading of
// nlohmann's events for the first JSON value of the first maxFeedBytes bytes
// (whatever follows that value changes nothing):
// - text that is no JSON value there (nesting deeper than maxJSONDepth
//   included) is refused with the JSON reader's message;
// - null is a record without anything; any other value but an object is
//   refused as a document of the wrong type;
// - a member whose key is one of the feed's names, exactly or in another ASCII
//   letter case, counts; the later of two members for one name wins;
// - "version" and "base_url" are texts, null leaving them empty; a value of
//   another type is refused;
// - "downloads", "sha256" and "signatures" are objects of texts kept by
//   their exact entry names: the entries of every object given for one name
//   add up (a later entry replacing an earlier one of the same name), null
//   empties them; an entry that is null reads as empty. Whether the member is
//   an object is told by its last value. "downloads" of the wrong type, or
//   with an entry of the wrong type, is refused; for "sha256" and
//   "signatures" that is kept as a problem, with nothing in the map.
// Every message, thrown or kept, holds no control character that could
// steer a terminal (C0, line ends included): the feed comes from a download
// site.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "json_reference.h"
#include "text/clip.h"
#include "text/shown_text.h"
#include "update/feed.h"

namespace {

using fuzzcheck::event;
using marvolin::latestInfo;

bool harmless(const std::string& message) {
  for (const char c : message) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

bool same(const latestInfo& a, const latestInfo& b) {
  return a.Version == b.Version && a.BaseURL == b.BaseURL && a.Downloads == b.Downloads &&
         a.SHA256 == b.SHA256 && a.Signatures == b.Signatures &&
         a.SHA256Problem == b.SHA256Problem && a.SignaturesProblem == b.SignaturesProblem;
}

// The JSON type of a value by its first event, as the messages name it.
std::string typeName(const event& e) {
  switch (e.type) {
    case event::kind::null:
      return "null";
    case event::kind::boolean:
      return "boolean";
    case event::kind::string:
      return "string";
    case event::kind::startArray:
      return "array";
    case event::kind::startObject:
      return "object";
    default:
      return "number";
  }
}

std::string wrongType(const std::string& where, const std::string& found,
                      const std::string& expected) {
  return "latest.json: " + where + " heeft het verkeerde type (" + found + " in plaats van " +
         expected + ")";
}

// What the feed should give: a record, or a refusal.
struct expectation {
  enum class outcome { record, notJSON, refused } result = outcome::record;
  bool tooDeep = false;  // notJSON: valid JSON but for its nesting
  std::string message;   // refused: the whole message
  latestInfo info;
};

// A member that should be a text: the type and text of its last value.
struct textMember {
  std::string type = "null";
  std::string text;
};

// A member that should be an object of texts: the type of its last value
// and the entries of all its objects, each with the type and text of its
// last value.
struct mapMember {
  std::string type = "null";
  std::map<std::string, textMember> entries;
};

// The member's value at `at` (its first event); moves past it.
textMember textOf(const std::vector<event>& events, std::size_t& at) {
  const event& value = events.at(at);
  at = fuzzcheck::afterValue(events, at);
  return {typeName(value), value.type == event::kind::string ? value.text : std::string()};
}

void takeMap(const std::vector<event>& events, std::size_t& at, mapMember& member) {
  member.type = typeName(events.at(at));
  if (events.at(at).type == event::kind::null) member.entries.clear();
  if (events.at(at).type != event::kind::startObject) {
    at = fuzzcheck::afterValue(events, at);
    return;
  }
  for (++at; events.at(at).type != event::kind::endObject;) {
    const std::string name = events.at(at++).text;
    member.entries[name] = textOf(events, at);
  }
  ++at;
}

// Why `member` is no object of texts ("" when it is one, or null); fills
// `out` when it is one.
std::string mapProblem(const mapMember& member, const std::string& key,
                       std::map<std::string, std::string>& out) {
  const std::string where = "\"" + key + "\"";
  if (member.type == "null") return "";
  if (member.type != "object") return wrongType(where, member.type, "object");
  // The first entry of the wrong type in byte order of the names.
  for (const auto& [name, entry] : member.entries) {
    if (entry.type != "string" && entry.type != "null") {
      return wrongType(where + "." + marvolin::shownText(marvolin::clipped(name)), entry.type,
                       "string");
    }
  }
  for (const auto& [name, entry] : member.entries) out[name] = entry.text;
  return "";
}

// Where a number at the start of `s` ends by the JSON grammar; 0 when it
// breaks off.
std::size_t numberEnd(std::string_view s) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < s.size() && fuzzcheck::isDigit(s[i])) ++i;
    return i > start;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return 0;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return 0;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return 0;
  }
  return i;
}

expectation expected(std::string_view body) {
  expectation want;
  body = body.substr(0, marvolin::maxFeedBytes);
  const std::size_t start = body.find_first_not_of(" \t\r\n");
  if (start != std::string_view::npos && (body[start] == '-' || fuzzcheck::isDigit(body[start]))) {
    // A number, of the wrong type whatever its value if it is one: the
    // grammar tells where it ends (nlohmann refuses a number too large for a
    // double before it sees that).
    if (numberEnd(body.substr(start)) == 0) {
      want.result = expectation::outcome::notJSON;
    } else {
      want.result = expectation::outcome::refused;
      want.message = wrongType("het document", "number", "object");
    }
    return want;
  }
  const fuzzcheck::reference ref = fuzzcheck::referenceOfFirstValue(body, true);
  if (!ref.valid || ref.tooDeep) {
    want.result = expectation::outcome::notJSON;
    want.tooDeep = ref.valid;
    return want;
  }
  const std::vector<event>& events = ref.events;
  if (events.front().type == event::kind::null) return want;
  if (events.front().type != event::kind::startObject) {
    want.result = expectation::outcome::refused;
    want.message = wrongType("het document", typeName(events.front()), "object");
    return want;
  }

  textMember version, baseURL;
  mapMember downloads, sha256, signatures;
  for (std::size_t at = 1; events.at(at).type != event::kind::endObject;) {
    const std::string& key = events.at(at++).text;
    if (fuzzcheck::sameButCase(key, "version")) {
      version = textOf(events, at);
    } else if (fuzzcheck::sameButCase(key, "base_url")) {
      baseURL = textOf(events, at);
    } else if (fuzzcheck::sameButCase(key, "downloads")) {
      takeMap(events, at, downloads);
    } else if (fuzzcheck::sameButCase(key, "sha256")) {
      takeMap(events, at, sha256);
    } else if (fuzzcheck::sameButCase(key, "signatures")) {
      takeMap(events, at, signatures);
    } else {
      at = fuzzcheck::afterValue(events, at);
    }
  }

  want.result = expectation::outcome::refused;
  for (const auto& [member, key] :
       {std::pair{&version, "version"}, std::pair{&baseURL, "base_url"}}) {
    if (member->type != "string" && member->type != "null") {
      want.message = wrongType("\"" + std::string(key) + "\"", member->type, "string");
      return want;
    }
  }
  want.info.Version = version.text;
  want.info.BaseURL = baseURL.text;
  want.message = mapProblem(downloads, "downloads", want.info.Downloads);
  if (!want.message.empty()) return want;
  want.result = expectation::outcome::record;
  want.info.SHA256Problem = mapProblem(sha256, "sha256", want.info.SHA256);
  want.info.SignaturesProblem = mapProblem(signatures, "signatures", want.info.Signatures);
  return want;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const expectation want = expected(body);
  latestInfo info;
  try {
    info = marvolin::decodeLatest(body);
  } catch (const marvolin::Error& error) {
    const std::string& message = error.message();
    FUZZ_CHECK(harmless(message));
    FUZZ_CHECK(want.result != expectation::outcome::record);
    if (want.result == expectation::outcome::refused) {
      FUZZ_CHECK(message == want.message);
    } else if (want.tooDeep) {
      FUZZ_CHECK(message == "nesting deeper than 10000 levels");
    } else {
      FUZZ_CHECK(message.starts_with("parse error at line ") ||
                 message == "nesting deeper than 10000 levels");
    }
    return 0;
  }
  FUZZ_CHECK(want.result == expectation::outcome::record);
  FUZZ_CHECK(same(info, want.info));
  FUZZ_CHECK(harmless(info.SHA256Problem));
  FUZZ_CHECK(harmless(info.SignaturesProblem));

  // The reader stops after the first value.
  if (body.size() < marvolin::maxFeedBytes) {
    FUZZ_CHECK(same(marvolin::decodeLatest(std::string(body) + "]\"\x01"), info));
  }
  return 0;
}
