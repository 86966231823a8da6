// jsonReader over any text: every value is read, skipped or first asked for
// as a kind it is not, and what the reader gives must match what nlohmann's
// parser gives for the same text. The reader accepts exactly the valid JSON
// texts, with lone surrogate escapes as U+FFFD, invalid UTF-8 as U+FFFD and
// (when allowed) numbers too large for a double; it refuses nesting deeper
// than maxJSONDepth. A reader that fails says why.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_reader.h"
#include "json_reference.h"

namespace {

using fuzzcheck::choices;
using fuzzcheck::event;
using fuzzcheck::reference;
using marvolin::hugeNumbers;
using marvolin::jsonKind;
using marvolin::jsonReader;

enum class style { readAll, skipAll, mixed };

// Asks for the value at the position as another kind than `kind`: that must
// return false and leave the reader as it was.
void probeOtherKind(jsonReader& reader, jsonKind kind, choices& pick) {
  bool flag = false;
  std::string_view text;
  bool result = false;
  switch (pick.next(6)) {
    case 0:
      if (kind == jsonKind::null) return;
      result = reader.readNull();
      break;
    case 1:
      if (kind == jsonKind::boolean) return;
      result = reader.readBoolean(flag);
      break;
    case 2:
      if (kind == jsonKind::string) return;
      result = reader.readString(text);
      break;
    case 3:
      if (kind == jsonKind::number) return;
      result = reader.readNumber(text);
      break;
    case 4:
      if (kind == jsonKind::object) return;
      result = reader.enterObject();
      break;
    default:
      if (kind == jsonKind::array) return;
      result = reader.enterArray();
      break;
  }
  FUZZ_CHECK(!result);
  FUZZ_CHECK(!reader.failed());
  FUZZ_CHECK(reader.peek() == kind);
}

// Reads or skips the value at the position; false when the reader failed.
bool takeValue(jsonReader& reader, style how, choices& pick, std::vector<char>& open,
               std::vector<event>& seen) {
  const jsonKind kind = reader.peek();
  if (kind == jsonKind::none) return false;
  if (how == style::mixed && pick.next(4) == 0) probeOtherKind(reader, kind, pick);
  if (how == style::skipAll || (how == style::mixed && pick.next(3) == 0)) {
    if (!reader.skipValue()) return false;
    seen.push_back({event::kind::skipped});
    return true;
  }
  event e{event::kind::null};
  std::string_view text;
  switch (kind) {
    case jsonKind::null:
      if (!reader.readNull()) return false;
      break;
    case jsonKind::boolean:
      e.type = event::kind::boolean;
      if (!reader.readBoolean(e.flag)) return false;
      break;
    case jsonKind::string:
      e.type = event::kind::string;
      if (!reader.readString(text)) return false;
      e.text = text;
      break;
    case jsonKind::number:
      e.type = event::kind::number;
      if (!reader.readNumber(text)) return false;
      e.text = text;
      break;
    case jsonKind::object:
      e.type = event::kind::startObject;
      if (!reader.enterObject()) return false;
      open.push_back('{');
      break;
    case jsonKind::array:
      e.type = event::kind::startArray;
      if (!reader.enterArray()) return false;
      open.push_back('[');
      break;
    case jsonKind::none:
      return false;
  }
  seen.push_back(std::move(e));
  return true;
}

// Walks the whole text; true when the reader accepts it.
bool walk(jsonReader& reader, style how, choices& pick, std::vector<event>& seen) {
  std::vector<char> open;  // the containers entered, innermost last
  for (;;) {
    if (!takeValue(reader, how, pick, open, seen)) return false;
    // Leave the containers that are done, up to the next value.
    bool another = false;
    while (!open.empty() && !another) {
      std::string_view name;
      if (open.back() == '{' ? reader.nextMember(name) : reader.nextElement()) {
        if (open.back() == '{') seen.push_back(event(event::kind::key, std::string(name)));
        another = true;
      } else if (reader.failed()) {
        return false;
      } else {
        seen.push_back({open.back() == '{' ? event::kind::endObject : event::kind::endArray});
        open.pop_back();
      }
    }
    if (!another) return reader.finish();
  }
}

// Whether a number as the reader gave it has the value nlohmann gave.
bool sameNumber(const std::string& text, const event& expected, bool hugeAllowed) {
  const double value = std::strtod(text.c_str(), nullptr);
  if (expected.huge || std::isinf(value)) return hugeAllowed && expected.huge && std::isinf(value);
  double asDouble = 0;
  if (!marvolin::jsonDouble(text, asDouble)) return false;
  if (asDouble != value || std::signbit(asDouble) != std::signbit(value)) return false;
  const char* end = text.data() + text.size();
  switch (expected.type) {
    case event::kind::integer: {
      std::int64_t integer = 0;
      return marvolin::jsonInteger(text, integer) && integer == expected.integer;
    }
    case event::kind::unsignedInteger: {
      std::uint64_t integer = 0;
      const auto [stop, error] = std::from_chars(text.data(), end, integer);
      return error == std::errc() && stop == end && integer == expected.unsignedInteger;
    }
    case event::kind::floating:
      return value == expected.floating && std::signbit(value) == std::signbit(expected.floating);
    default:
      return false;
  }
}

// Whether the walk saw what nlohmann saw, skipped values included.
bool sameEvents(const std::vector<event>& seen, const std::vector<event>& expected,
                bool hugeAllowed) {
  std::size_t at = 0;
  for (const event& e : seen) {
    if (at >= expected.size()) return false;
    if (e.type == event::kind::skipped) {
      at = fuzzcheck::afterValue(expected, at);
      continue;
    }
    const event& want = expected[at++];
    if (e.type == event::kind::number) {
      if (!sameNumber(e.text, want, hugeAllowed)) return false;
      continue;
    }
    if (e.type != want.type || e.flag != want.flag || e.text != want.text) return false;
  }
  return at == expected.size();
}

void check(std::string_view text, hugeNumbers numbers, style how, choices& pick,
           const reference& ref) {
  jsonReader reader(text, numbers);
  std::vector<event> seen;
  const bool accepted = walk(reader, how, pick, seen);
  if (accepted) {
    FUZZ_CHECK(ref.valid);
    FUZZ_CHECK(!ref.tooDeep);
    FUZZ_CHECK(sameEvents(seen, ref.events, numbers == hugeNumbers::allowed));
    FUZZ_CHECK(reader.problem().empty());
    return;
  }
  FUZZ_CHECK(!ref.valid || ref.tooDeep);
  FUZZ_CHECK(reader.failed());
  FUZZ_CHECK(!reader.problem().empty());
  if (ref.valid) FUZZ_CHECK(reader.problem() == "nesting deeper than 10000 levels");
  // A failed reader stays failed.
  FUZZ_CHECK(reader.peek() == jsonKind::none);
  FUZZ_CHECK(!reader.finish());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  choices pick(data, size);
  const reference strict = fuzzcheck::referenceOf(text);
  check(text, hugeNumbers::invalid, style::readAll, pick, strict);
  check(text, hugeNumbers::invalid, style::skipAll, pick, strict);
  check(text, hugeNumbers::allowed, style::mixed, pick, fuzzcheck::referenceOf(text, true));
  return 0;
}
