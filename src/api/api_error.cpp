#include "api/api_error.h"

#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "text/ascii.h"
#include "text/json_indent.h"
#include "text/utf8.h"

namespace marvolin {
namespace {

// The condensed text is cut to this many bytes.
constexpr std::size_t kMaxTextBytes = 500;

using json = nlohmann::json;

// The parts of the service's error body this message uses.
struct errorBody {
  std::string message;
  std::map<std::string, std::vector<std::string>> errors;  // field name -> complaints
};

// Reads an error body as a lenient decoder into typed fields would: the
// members "message" (a string) and "errors" (an object of string lists) are
// matched by name without regard to ASCII letter case, a later "message"
// overwrites an earlier one, later "errors" add their fields; other members
// are skipped. null leaves "message" as it was, empties "errors", gives a
// field an empty list and a complaint the empty text. Any other type under
// these members makes the whole body unreadable, as does nesting beyond
// maxJSONDepth.
class errorBodyReader : public nlohmann::json_sax<json> {
 public:
  explicit errorBodyReader(errorBody& out) : out_(out) {}

  bool null() override {
    switch (expecting()) {
      case slot::message:
        break;
      case slot::errors:
        out_.errors.clear();
        break;
      case slot::fieldList:
        out_.errors[field_].clear();
        break;
      case slot::complaint:
        out_.errors[field_].emplace_back();
        break;
      case slot::top:
        return false;
      case slot::ignored:
        break;
    }
    return true;
  }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }

  bool string(string_t& value) override {
    switch (expecting()) {
      case slot::message:
        out_.message = value;
        return true;
      case slot::complaint:
        out_.errors[field_].push_back(value);
        return true;
      case slot::ignored:
        return true;
      default:
        return false;
    }
  }

  bool start_object(std::size_t) override {
    const slot s = expecting();
    if (s != slot::top && s != slot::errors && s != slot::ignored) return false;
    return enter(s == slot::ignored ? level::ignored
                                    : (s == slot::top ? level::body : level::errors));
  }

  bool key(string_t& name) override {
    if (levels_.back() == level::body) {
      member_ = equalFoldASCII(name, "message")  ? slot::message
                : equalFoldASCII(name, "errors") ? slot::errors
                                                 : slot::ignored;
    } else if (levels_.back() == level::errors) {
      field_ = name;
    }
    return true;
  }

  bool end_object() override { return leave(); }

  bool start_array(std::size_t) override {
    const slot s = expecting();
    if (s == slot::fieldList) {
      out_.errors[field_].clear();
      return enter(level::complaints);
    }
    if (s == slot::ignored) return enter(level::ignored);
    return false;
  }

  bool end_array() override { return leave(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class level { body, errors, complaints, ignored };
  enum class slot { top, message, errors, fieldList, complaint, ignored };

  // What the next value is for.
  slot expecting() const {
    if (levels_.empty()) return slot::top;
    switch (levels_.back()) {
      case level::body:
        return member_;
      case level::errors:
        return slot::fieldList;
      case level::complaints:
        return slot::complaint;
      case level::ignored:
        return slot::ignored;
    }
    return slot::ignored;
  }

  bool scalar() const { return expecting() == slot::ignored; }

  bool enter(level l) {
    if (levels_.size() >= static_cast<std::size_t>(maxJSONDepth)) return false;
    levels_.push_back(l);
    return true;
  }

  bool leave() {
    levels_.pop_back();
    return true;
  }

  errorBody& out_;
  std::vector<level> levels_;
  slot member_ = slot::ignored;
  std::string field_;
};

std::optional<errorBody> decodeErrorBody(std::string_view body) {
  // A byte-order mark is not JSON.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  // Invalid UTF-8 bytes read as U+FFFD, as a lenient decoder reads them.
  std::string storage;
  const std::string_view text = validUTF8(body, storage);
  errorBody decoded;
  errorBodyReader reader(decoded);
  if (!json::sax_parse(text.begin(), text.end(), &reader)) return std::nullopt;
  return decoded;
}

}  // namespace

std::string apiErrorMessage(int status, std::string_view body) {
  std::string text;
  const std::optional<errorBody> decoded = decodeErrorBody(body);
  if (!decoded || decoded->message.empty()) {
    text = trimSpace(body);
  } else {
    text = decoded->message;
    if (!decoded->errors.empty()) {
      // std::map keeps the field names in ascending byte order.
      std::string fields;
      for (const auto& [name, complaints] : decoded->errors) {
        if (!fields.empty()) fields += " | ";
        fields += name + ": ";
        for (std::size_t i = 0; i < complaints.size(); ++i) {
          if (i > 0) fields += "; ";
          fields += complaints[i];
        }
      }
      text += " (" + fields + ")";
    }
  }
  if (text.size() > kMaxTextBytes) {
    text.resize(kMaxTextBytes);
    text += "\u2026";
  }
  return "HTTP " + std::to_string(status) + ": " + text;
}

}  // namespace marvolin
