#include "settings/json_top.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "text/json_indent.h"
#include "text/utf8.h"

namespace marvolin {
namespace {

using json = nlohmann::json;

// Collects the outer shape of a document: members or element count of the
// outer value, depth-limited. The parser itself keeps its own stack, so no
// nesting reaches the call stack.
class topLevelReader : public nlohmann::json_sax<json> {
 public:
  explicit topLevelReader(topLevelJSON& result) : result_(result) {}

  bool null() override { return scalar(topLevelJSON::shape::null); }
  bool boolean(bool) override { return scalar(topLevelJSON::shape::other); }
  bool number_integer(number_integer_t value) override {
    topMember* member = noteValue(topLevelJSON::shape::other);
    if (member != nullptr) {
      member->type = topMember::kind::integer;
      member->integer = value;
    }
    return true;
  }
  bool number_unsigned(number_unsigned_t value) override {
    topMember* member = noteValue(topLevelJSON::shape::other);
    if (member != nullptr &&
        value <= static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
      member->type = topMember::kind::integer;
      member->integer = static_cast<std::int64_t>(value);
    }
    return true;
  }
  bool number_float(number_float_t, const string_t&) override {
    return scalar(topLevelJSON::shape::other);
  }
  bool string(string_t& value) override {
    topMember* member = noteValue(topLevelJSON::shape::other);
    if (member != nullptr) {
      member->type = topMember::kind::text;
      member->text = std::move(value);
    }
    return true;
  }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(topLevelJSON::shape::object); }
  bool key(string_t& name) override {
    if (depth_ == 1) {
      result_.members.emplace_back();
      result_.members.back().key = std::move(name);
    }
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override { return open(topLevelJSON::shape::array); }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Counts a value that starts at the current depth: the outer value itself,
  // an element of the outer array, or a member value of the outer object.
  // Returns the member whose value this is, if any.
  topMember* noteValue(topLevelJSON::shape outerShape) {
    if (depth_ == 0) {
      result_.type = outerShape;
      return nullptr;
    }
    if (depth_ != 1) return nullptr;
    if (result_.type == topLevelJSON::shape::array) {
      ++result_.elements;
      return nullptr;
    }
    return &result_.members.back();
  }

  bool scalar(topLevelJSON::shape outerShape) {
    noteValue(outerShape);
    return true;
  }

  bool open(topLevelJSON::shape outerShape) {
    noteValue(outerShape);
    return ++depth_ <= maxJSONDepth;
  }

  topLevelJSON& result_;
  int depth_ = 0;
};

// `text` with every byte that starts no valid UTF-8 sequence replaced by
// U+FFFD; copied only when there is such a byte.
std::string_view withValidUTF8(std::string_view text, std::string& storage) {
  std::size_t pos = 0;
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
  bool copying = false;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    const utf8Step step = byte < 0x80 ? utf8Step{byte, 1, true} : decodeUTF8(text, pos);
    if (!step.valid && !copying) {
      storage.reserve(text.size() + 16);
      storage.assign(text.substr(0, pos));
      copying = true;
    }
    if (copying) {
      if (step.valid) {
        storage.append(text.substr(pos, step.length));
      } else {
        storage += "\xEF\xBF\xBD";
      }
    }
    pos += step.length;
  }
  return copying ? std::string_view(storage) : text;
}

}  // namespace

topLevelJSON scanTopLevel(std::string_view json) {
  std::string storage;
  const std::string_view text = withValidUTF8(json, storage);
  topLevelJSON result;
  topLevelReader reader(result);
  if (!json::sax_parse(text.begin(), text.end(), &reader)) return topLevelJSON{};
  return result;
}

}  // namespace marvolin
