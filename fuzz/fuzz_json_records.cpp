// decodeRecords over any text, with direct and nested fields of every type:
// the records must be what a plain reading of nlohmann's events gives (keys
// matched exactly or else in another ASCII letter case, the later member
// winning, null leaving a field alone), and nothing exactly when the text is
// not one valid JSON value, not an array of objects or nulls (or null), or
// holds a value of the wrong type for a field.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_records.h"
#include "json_reference.h"

namespace {

using fuzzcheck::event;
using marvolin::fieldType;
using marvolin::fieldValue;
using marvolin::record;
using marvolin::recordField;

constexpr recordField kFields[] = {
    {"id", "", fieldType::Integer},         {"name", "", fieldType::Text},
    {"price", "", fieldType::Number},       {"done", "", fieldType::Flag},
    {"status", "code", fieldType::Integer}, {"status", "name", fieldType::Text},
    {"status", "rate", fieldType::Number},  {"status", "final", fieldType::Flag},
};

// The first key equal to `name`, else the first equal but for ASCII letter case.
std::optional<std::size_t> matchKey(std::string_view name,
                                    const std::vector<std::string_view>& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == name) return i;
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (fuzzcheck::sameButCase(keys[i], name)) return i;
  }
  return std::nullopt;
}

// Takes the scalar `e` into a field of `type`; false for a value of the wrong type.
bool takeValue(const event& e, fieldType type, fieldValue& out) {
  using kind = event::kind;
  if (e.type == kind::null) return true;
  // Too large for a double: of the wrong type for every field.
  if (e.huge) return false;
  switch (type) {
    case fieldType::Text:
      if (e.type != kind::string) return false;
      out.text = e.text;
      return true;
    case fieldType::Flag:
      if (e.type != kind::boolean) return false;
      out.flag = e.flag;
      return true;
    case fieldType::Number:
      if (e.type == kind::integer)
        out.number = static_cast<double>(e.integer);
      else if (e.type == kind::unsignedInteger)
        out.number = static_cast<double>(e.unsignedInteger);
      else if (e.type == kind::floating)
        out.number = e.floating;
      else
        return false;
      return true;
    case fieldType::Integer:
      if (e.type == kind::integer) {
        out.integer = e.integer;
        return true;
      }
      if (e.type != kind::unsignedInteger ||
          e.unsignedInteger >
              static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return false;
      }
      out.integer = static_cast<std::int64_t>(e.unsignedInteger);
      return true;
  }
  return false;
}

// The records a plain reading of nlohmann's events gives.
class expectation {
 public:
  explicit expectation(const std::vector<event>& events) : events_(events) {
    for (const recordField& field : kFields) {
      if (std::find(keys_.begin(), keys_.end(), field.key) == keys_.end()) {
        keys_.push_back(field.key);
      }
    }
  }

  std::optional<std::vector<record>> records() {
    std::vector<record> result;
    if (is(event::kind::null)) return result;
    if (!is(event::kind::startArray)) return std::nullopt;
    ++at_;
    while (!is(event::kind::endArray)) {
      record& rec = result.emplace_back(std::size(kFields));
      if (is(event::kind::null)) {
        ++at_;
      } else if (!object(rec, {})) {
        return std::nullopt;
      }
    }
    return result;
  }

 private:
  bool is(event::kind type) const { return events_.at(at_).type == type; }

  // The object at `at_`: an element (`outer` empty) or the object under the
  // key `outer` that holds nested fields. Moves past it.
  bool object(record& rec, std::string_view outer) {
    if (!is(event::kind::startObject)) return false;
    ++at_;
    std::vector<std::string_view> names = keys_;
    if (!outer.empty()) {
      names.clear();
      for (const recordField& field : kFields) {
        if (field.key == outer) names.push_back(field.subkey);
      }
    }
    while (!is(event::kind::endObject)) {
      const std::optional<std::size_t> found = matchKey(events_.at(at_++).text, names);
      if (!found) {
        at_ = fuzzcheck::afterValue(events_, at_);
        continue;
      }
      std::size_t field = 0;
      while (outer.empty()
                 ? kFields[field].key != names[*found]
                 : kFields[field].key != outer || kFields[field].subkey != names[*found]) {
        ++field;
      }
      if (outer.empty() && !kFields[field].subkey.empty()) {
        if (is(event::kind::null)) {
          ++at_;
        } else if (!object(rec, kFields[field].key)) {
          return false;
        }
      } else if (!takeValue(events_.at(at_++), kFields[field].type, rec[field])) {
        return false;
      }
    }
    ++at_;
    return true;
  }

  const std::vector<event>& events_;
  std::vector<std::string_view> keys_;  // the distinct keys of the fields
  std::size_t at_ = 0;
};

bool sameValue(const fieldValue& a, const fieldValue& b) {
  return a.text == b.text && a.integer == b.integer && a.flag == b.flag && a.number == b.number &&
         std::signbit(a.number) == std::signbit(b.number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::vector<record>> decoded = marvolin::decodeRecords(text, kFields);
  const fuzzcheck::reference ref = fuzzcheck::referenceOf(text, true);
  std::optional<std::vector<record>> expected;
  if (ref.valid && !ref.tooDeep) expected = expectation(ref.events).records();
  FUZZ_CHECK(decoded.has_value() == expected.has_value());
  if (!decoded) return 0;
  FUZZ_CHECK(decoded->size() == expected->size());
  for (std::size_t i = 0; i < decoded->size(); ++i) {
    FUZZ_CHECK((*decoded)[i].size() == std::size(kFields));
    for (std::size_t f = 0; f < std::size(kFields); ++f) {
      FUZZ_CHECK(sameValue((*decoded)[i][f], (*expected)[i][f]));
    }
  }
  return 0;
}
