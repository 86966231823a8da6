/*
 * Turns JSON text into an nlohmann::json value. The text first passes through validUTF8, and then
 * the library's event-driven parser feeds limitedReader. limitedReader hands each event to the
 * library's own value builder, but it also counts nesting and refuses non-finite doubles. Only the
 * first problem it meets is kept, and parseJSON throws it as Error, or "invalid JSON" when none
 * was recorded. findMember looks up a member by its exact name first, then ignoring ASCII case.
 */
#include "text/json_read.h"

#include <cmath>

#include "error.h"
#include "text/ascii.h"
#include "text/json_indent.h"
#include "text/utf8.h"

namespace marvolin {
namespace {

using json = nlohmann::json;

// The reader's message without its "[json.exception.parse_error.101] " tag.
std::string readerMessage(const std::string& what) {
  if (what.starts_with("[json.exception.")) {
    if (const auto end = what.find("] "); end != std::string::npos) return what.substr(end + 2);
  }
  return what;
}

// Builds the value like the library's own reader, but stops at nesting deeper
// than maxJSONDepth (so that nothing later walks an unbounded depth) and at
// numbers that do not fit a double.
class limitedReader {
 public:
  explicit limitedReader(json& result) : builder_(result, false) {}

  bool null() { return builder_.null(); }
  bool boolean(bool value) { return builder_.boolean(value); }
  bool number_integer(json::number_integer_t value) { return builder_.number_integer(value); }
  bool number_unsigned(json::number_unsigned_t value) { return builder_.number_unsigned(value); }
  bool number_float(json::number_float_t value, const json::string_t& text) {
    // Returning false makes sax_parse stop; the message quotes the number as written.
    if (!std::isfinite(value)) return fail("number too large: " + text);
    return builder_.number_float(value, text);
  }
  bool string(json::string_t& value) { return builder_.string(value); }
  bool binary(json::binary_t& value) { return builder_.binary(value); }
  bool key(json::string_t& value) { return builder_.key(value); }
  bool start_object(std::size_t size) { return open() && builder_.start_object(size); }
  bool start_array(std::size_t size) { return open() && builder_.start_array(size); }
  bool end_object() { return close() && builder_.end_object(); }
  bool end_array() { return close() && builder_.end_array(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    return fail(readerMessage(e.what()));
  }

  const std::string& problem() const { return problem_; }

 private:
  bool open() {
    // depth_ counts open containers, so opening container number 10001 fails.
    if (++depth_ <= maxJSONDepth) return true;
    return fail("nesting deeper than " + std::to_string(maxJSONDepth) + " levels");
  }
  bool close() {
    --depth_;
    return true;
  }
  bool fail(std::string problem) {
    // A later failure never replaces the first recorded cause.
    if (problem_.empty()) problem_ = std::move(problem);
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<json> builder_;
  int depth_ = 0;
  std::string problem_;
};

}  // namespace

json parseJSON(std::string_view text, jsonExtent extent) {
  std::string storage;
  const std::string_view input = validUTF8(text, storage);
  json result;
  limitedReader reader(result);
  // With firstValue, strict is false, so whatever follows the first value is not checked.
  const bool strict = extent == jsonExtent::whole;
  if (!json::sax_parse(input.begin(), input.end(), &reader, json::input_format_t::json, strict)) {
    throw Error(reader.problem().empty() ? "invalid JSON" : reader.problem());
  }
  return result;
}

const json* findMember(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  // An exact name wins over case variants. Otherwise the first case-insensitive match in iteration
  // order is returned.
  if (const auto it = object.find(key); it != object.end()) return &*it;
  for (const auto& [name, value] : object.items()) {
    if (equalFoldASCII(name, key)) return &value;
  }
  return nullptr;
}

}  // namespace marvolin
