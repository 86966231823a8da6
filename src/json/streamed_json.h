#pragma once

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvolin {

// One part of an encoded JSON value: literal text, or the place of a string's
// content that is not in memory and is supplied when the value is sent (the
// base64 of a file).
struct streamedPart {
  std::string text;                    // literal JSON text, when `content` is empty
  std::optional<std::size_t> content;  // the number the caller gave that content

  bool operator==(const streamedPart&) const = default;
};

// A JSON value as a list of parts, so that a request body can carry large
// string contents it never holds: they are produced while it is sent.
// Neighbouring literal text is kept in one part.
struct streamedValue {
  std::vector<streamedPart> parts;
};

// A value that is already encoded.
streamedValue encodedValue(std::string encoded);

// `value` in the compact encoding of request bodies (encodeJSON).
streamedValue jsonValue(const nlohmann::json& value);

// A string whose content is supplied when the value is sent, as content
// number `content`. That content goes between the quotes as it comes: it
// must be text that needs no escaping, such as base64.
streamedValue laterStringValue(std::size_t content);

// An array of these elements, in order.
streamedValue arrayValue(std::vector<streamedValue> elements);

// A JSON object whose members are written in ascending byte order of their
// keys, whatever the order they were set in.
class streamedObject {
 public:
  // Sets the member `key`, replacing an earlier value of the same key.
  void set(std::string_view key, streamedValue value);
  bool contains(std::string_view key) const { return members_.contains(key); }

  // The object as a value, to nest it in an array or another object, or to
  // send it (its parts).
  streamedValue value() &&;

 private:
  struct member {
    std::string encodedKey;
    streamedValue value;
  };

  std::map<std::string, member, std::less<>> members_;
};

}  // namespace marvolin
