/*
 * Builds JSON values as part lists in which literal text is merged into text parts and each
 * later-supplied string content stays a part of its own. Arrays and objects take their elements'
 * parts by move, placing them between brackets, commas and encoded keys. streamedObject keeps
 * members in a map and writes them only when value() is called on an rvalue.
 */
#include "json/streamed_json.h"

#include <utility>

#include "json/json_write.h"

namespace marvolin {
namespace {

// Appends literal text to `value`, to its last part when that is text too.
void appendText(streamedValue& value, std::string_view text) {
  if (text.empty()) return;
  // A new text part starts only when the list is empty or ends in a placeholder: after "[" a ","
  // extends that part, after a content it starts one.
  if (value.parts.empty() || value.parts.back().content) value.parts.push_back({});
  value.parts.back().text += text;
}

void append(streamedValue& value, streamedValue&& tail) {
  for (streamedPart& part : tail.parts) {
    if (part.content) {
      value.parts.push_back(std::move(part));
    } else {
      // Text parts of the tail join the last text part, so neighbouring literals stay one part
      // across nesting.
      appendText(value, part.text);
    }
  }
}

}  // namespace

streamedValue encodedValue(std::string encoded) {
  streamedValue value;
  // An empty string gives a value with no parts at all.
  if (!encoded.empty()) value.parts.push_back({std::move(encoded), std::nullopt});
  return value;
}

streamedValue jsonValue(const nlohmann::json& value) { return encodedValue(encodeJSON(value)); }

streamedValue laterStringValue(std::size_t content) {
  return {{{"\"", std::nullopt}, {"", content}, {"\"", std::nullopt}}};
}

streamedValue arrayValue(std::vector<streamedValue> elements) {
  streamedValue array;
  appendText(array, "[");
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) appendText(array, ",");
    append(array, std::move(elements[i]));
  }
  appendText(array, "]");
  return array;
}

void streamedObject::set(std::string_view key, streamedValue value) {
  std::string encodedKey;
  appendJSONString(encodedKey, key);
  // The key is encoded once here, and the map orders members by raw key, replacing any earlier
  // value for it.
  members_.insert_or_assign(std::string(key), member{std::move(encodedKey), std::move(value)});
}

streamedValue streamedObject::value() && {
  streamedValue object;
  appendText(object, "{");
  bool first = true;
  for (auto& [key, m] : members_) {
    if (!first) appendText(object, ",");
    first = false;
    appendText(object, m.encodedKey);
    appendText(object, ":");
    append(object, std::move(m.value));
  }
  appendText(object, "}");
  // The values were moved out above, so the members are cleared.
  members_.clear();
  return object;
}

}  // namespace marvolin
