#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace marvolin {

// A JSON value whose encoded length is known before it is written. A request
// body made of such values is built in one buffer reserved to its final size,
// with large members (the contents of files) written straight into it in
// pieces, never held twice.
struct streamedValue {
  std::size_t size = 0;                     // the number of bytes `write` appends
  std::function<void(std::string&)> write;  // appends the encoded value
};

// A value that is already encoded.
streamedValue encodedValue(std::string encoded);

// `value` in the compact encoding of request bodies (encodeJSON).
streamedValue jsonValue(const nlohmann::json& value);

// A string of `contentSize` bytes, written between its quotes by
// `writeContent`. The content is written as it comes: it must be text that
// needs no escaping, such as base64.
streamedValue verbatimStringValue(std::size_t contentSize,
                                  std::function<void(std::string&)> writeContent);

// An array of these elements, in order.
streamedValue arrayValue(std::vector<streamedValue> elements);

// A JSON object whose members are written in ascending byte order of their
// keys, whatever the order they were set in.
class streamedObject {
 public:
  // Sets the member `key`, replacing an earlier value of the same key.
  void set(std::string_view key, streamedValue value);
  bool contains(std::string_view key) const { return members_.contains(key); }

  // The length of the encoded object.
  std::size_t size() const;

  // The object as a value, to nest it in an array or another object.
  streamedValue value() &&;

  // The encoded object in one string whose capacity was reserved for exactly
  // its length (so a value larger than announced costs a reallocation, never
  // a wrong result).
  std::string encode() &&;

 private:
  struct member {
    std::string encodedKey;
    streamedValue value;
  };
  void writeTo(std::string& out) const;

  std::map<std::string, member, std::less<>> members_;
};

}  // namespace marvolin
