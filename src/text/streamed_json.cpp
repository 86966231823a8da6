/*
 * Builds JSON pieces whose `size` is the exact number of bytes their `write` closure appends, so a
 * whole body can be reserved once and then written. Each wrapper adds its own quotes, brackets,
 * braces, colons and commas to the sizes of what it holds. A streamedObject keeps its members in a
 * std::map sorted by key and is used up by value() or encode().
 */
#include "text/streamed_json.h"

#include <utility>

#include "text/json_write.h"

namespace marvolin {

streamedValue encodedValue(std::string encoded) {
  // Read before the move, which leaves `encoded` empty.
  const std::size_t size = encoded.size();
  return {size, [text = std::move(encoded)](std::string& out) { out += text; }};
}

streamedValue jsonValue(const nlohmann::json& value) { return encodedValue(encodeJSON(value)); }

streamedValue verbatimStringValue(std::size_t contentSize,
                                  std::function<void(std::string&)> writeContent) {
  // The two quotes. The total is right only when writeContent appends exactly contentSize bytes.
  return {contentSize + 2, [write = std::move(writeContent)](std::string& out) {
            out += '"';
            write(out);
            out += '"';
          }};
}

streamedValue arrayValue(std::vector<streamedValue> elements) {
  // Two brackets plus one comma between each pair of elements: elements of sizes 1, 2 and 3 give 2
  // + 2 + 6 = 10.
  std::size_t size = 2 + (elements.empty() ? 0 : elements.size() - 1);
  for (const streamedValue& element : elements) size += element.size;
  return {size, [items = std::move(elements)](std::string& out) {
            out += '[';
            for (std::size_t i = 0; i < items.size(); ++i) {
              if (i > 0) out += ',';
              items[i].write(out);
            }
            out += ']';
          }};
}

void streamedObject::set(std::string_view key, streamedValue value) {
  std::string encodedKey;
  appendJSONString(encodedKey, key);
  // The raw key orders the map; the key is escaped once here so that size() and writeTo use the
  // same bytes.
  members_.insert_or_assign(std::string(key), member{std::move(encodedKey), std::move(value)});
}

std::size_t streamedObject::size() const {
  // Two braces, the commas between members, and for each member its encoded key, a colon and its
  // value.
  std::size_t size = 2 + (members_.empty() ? 0 : members_.size() - 1);
  for (const auto& [key, m] : members_) size += m.encodedKey.size() + 1 + m.value.size;
  return size;
}

void streamedObject::writeTo(std::string& out) const {
  out += '{';
  bool first = true;
  for (const auto& [key, m] : members_) {
    if (!first) out += ',';
    first = false;
    out += m.encodedKey;
    out += ':';
    m.value.write(out);
  }
  out += '}';
}

streamedValue streamedObject::value() && {
  const std::size_t length = size();
  // The length is computed before *this is moved into the closure.
  return {length, [object = std::move(*this)](std::string& out) { object.writeTo(out); }};
}

std::string streamedObject::encode() && {
  std::string out;
  out.reserve(size());
  writeTo(out);
  return out;
}

}  // namespace marvolin
