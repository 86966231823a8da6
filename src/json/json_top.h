#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marvolin {

// One member of a top-level JSON object. Its value is kept only when it is a
// text or an integer that fits 64 bits (written without fraction or exponent).
struct topMember {
  enum class kind { text, integer, other };
  std::string key;
  kind type = kind::other;
  std::string text;
  std::int64_t integer = 0;
};

// The outer shape of a JSON document, read without building a tree of it.
struct topLevelJSON {
  enum class shape { invalid, object, array, null, other };
  shape type = shape::invalid;
  std::vector<topMember> members;  // an object's members, in document order
  std::size_t elements = 0;        // an array's element count
};

// Reads `json` as one JSON value with jsonReader; text it finds invalid gives
// the shape `invalid`. A number too large for a double is valid, and counts
// as a value of kind `other`.
topLevelJSON scanTopLevel(std::string_view json);

}  // namespace marvolin
