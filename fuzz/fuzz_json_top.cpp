// scanTopLevel over any text: the shape is `invalid` exactly when the text is
// not one valid JSON value (numbers too large for a double and nesting deeper
// than maxJSONDepth included); otherwise it is the shape of the value, with
// an object's members in document order (texts, and integers without
// fraction or exponent that fit 64 bits, kept) and an array's element count.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "json/json_top.h"
#include "json_reference.h"

namespace {

using fuzzcheck::event;
using marvolin::topLevelJSON;
using marvolin::topMember;

// The member the scan should give for the key and value at `at`; moves past both.
topMember expectedMember(const std::vector<event>& events, std::size_t& at) {
  topMember member;
  member.key = events.at(at++).text;
  const event& value = events.at(at);
  if (value.huge) {
    // A number too large for a double is valid here, and of no kept kind.
  } else if (value.type == event::kind::string) {
    member.type = topMember::kind::text;
    member.text = value.text;
  } else if (value.type == event::kind::integer) {
    member.type = topMember::kind::integer;
    member.integer = value.integer;
  } else if (value.type == event::kind::unsignedInteger &&
             value.unsignedInteger <=
                 static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    member.type = topMember::kind::integer;
    member.integer = static_cast<std::int64_t>(value.unsignedInteger);
  }
  at = fuzzcheck::afterValue(events, at);
  return member;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const topLevelJSON scanned = marvolin::scanTopLevel(text);
  const fuzzcheck::reference ref = fuzzcheck::referenceOf(text, true);
  if (!ref.valid || ref.tooDeep) {
    FUZZ_CHECK(scanned.type == topLevelJSON::shape::invalid);
    FUZZ_CHECK(scanned.members.empty() && scanned.elements == 0);
    return 0;
  }
  const std::vector<event>& events = ref.events;
  std::size_t at = 1;
  switch (events.front().type) {
    case event::kind::startObject: {
      FUZZ_CHECK(scanned.type == topLevelJSON::shape::object);
      FUZZ_CHECK(scanned.elements == 0);
      std::size_t index = 0;
      for (; events.at(at).type != event::kind::endObject; ++index) {
        const topMember want = expectedMember(events, at);
        FUZZ_CHECK(index < scanned.members.size());
        const topMember& got = scanned.members[index];
        FUZZ_CHECK(got.key == want.key && got.type == want.type);
        FUZZ_CHECK(got.text == want.text && got.integer == want.integer);
      }
      FUZZ_CHECK(index == scanned.members.size());
      break;
    }
    case event::kind::startArray: {
      FUZZ_CHECK(scanned.type == topLevelJSON::shape::array);
      FUZZ_CHECK(scanned.members.empty());
      std::size_t count = 0;
      for (; events.at(at).type != event::kind::endArray; ++count) {
        at = fuzzcheck::afterValue(events, at);
      }
      FUZZ_CHECK(scanned.elements == count);
      break;
    }
    case event::kind::null:
      FUZZ_CHECK(scanned.type == topLevelJSON::shape::null);
      FUZZ_CHECK(scanned.members.empty() && scanned.elements == 0);
      break;
    default:
      FUZZ_CHECK(scanned.type == topLevelJSON::shape::other);
      FUZZ_CHECK(scanned.members.empty() && scanned.elements == 0);
      break;
  }
  return 0;
}
