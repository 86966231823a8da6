#include "api/api_error.h"

#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "text/utf8.h"

namespace marvolin {
namespace {

// Deeper nesting makes a body invalid JSON.
constexpr std::size_t kMaxDepth = 10000;
// The condensed text is cut to this many bytes.
constexpr std::size_t kMaxTextBytes = 500;

using json = nlohmann::json;

// The parts of the service's error body this message uses.
struct errorBody {
  std::string message;
  std::map<std::string, std::vector<std::string>> errors;  // field name -> complaints
};

bool sameKey(std::string_view key, std::string_view name) {
  if (key.size() != name.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    char c = key[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  return true;
}

// Reads an error body as a lenient decoder into typed fields would: the
// members "message" (a string) and "errors" (an object of string lists) are
// matched by name without regard to ASCII letter case, a later "message"
// overwrites an earlier one, later "errors" add their fields; other members
// are skipped. null leaves "message" as it was, empties "errors", gives a
// field an empty list and a complaint the empty text. Any other type under
// these members makes the whole body unreadable, as does nesting beyond
// kMaxDepth.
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
      member_ = sameKey(name, "message")  ? slot::message
                : sameKey(name, "errors") ? slot::errors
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
    if (levels_.size() >= kMaxDepth) return false;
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

// Invalid UTF-8 bytes become U+FFFD, as a lenient decoder reads them.
std::string validUTF8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8Step step = decodeUTF8(text, pos);
    if (step.valid) {
      out.append(text.substr(pos, step.length));
    } else {
      appendUTF8(out, U'\uFFFD');
    }
    pos += step.length;
  }
  return out;
}

std::optional<errorBody> decodeErrorBody(std::string_view body) {
  // A byte-order mark is not JSON.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  const std::string text = validUTF8(body);
  errorBody decoded;
  errorBodyReader reader(decoded);
  if (!json::sax_parse(text.begin(), text.end(), &reader)) return std::nullopt;
  return decoded;
}

bool isSpace(char32_t c) {
  switch (c) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case U'\u0085':
    case U'\u00A0':
    case U'\u1680':
    case U'\u2028':
    case U'\u2029':
    case U'\u202F':
    case U'\u205F':
    case U'\u3000':
      return true;
    default:
      return c >= U'\u2000' && c <= U'\u200A';
  }
}

// The text without leading and trailing white space (Unicode's, not only
// ASCII's).
std::string_view trimSpace(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8Step step = decodeUTF8(text, pos);
    if (!step.valid || !isSpace(step.codePoint)) {
      if (begin == text.size()) begin = pos;
      end = pos + step.length;
    }
    pos += step.length;
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

}  // namespace

std::string apiError::Error() const {
  std::string text;
  const std::optional<errorBody> decoded = decodeErrorBody(Body);
  if (!decoded || decoded->message.empty()) {
    text = trimSpace(Body);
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
  return "HTTP " + std::to_string(Status) + ": " + text;
}

}  // namespace marvolin
