#include "text/json_records.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "text/ascii.h"
#include "text/json_indent.h"
#include "text/utf8.h"

namespace marvolin {
namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The fields that share one key of an element: either one field whose value
// stands under the key, or fields read from an object under the key.
struct keyGroup {
  std::string_view key;
  int direct = -1;
  std::vector<std::size_t> nested;
};

// Picks the entry whose name equals `key`, else the first that equals it
// without regard to letter case.
template <typename Range, typename NameOf>
auto matchKey(const Range& entries, std::string_view key, NameOf nameOf)
    -> decltype(&*entries.begin()) {
  for (const auto& entry : entries) {
    if (nameOf(entry) == key) return &entry;
  }
  for (const auto& entry : entries) {
    if (equalFoldASCII(nameOf(entry), key)) return &entry;
  }
  return nullptr;
}

// A one-pass decoder over the bytes of a list answer. Every method returns
// false on the first thing that stops the answer from becoming records:
// a syntax error, too deep nesting or a value of the wrong type.
class listDecoder {
 public:
  listDecoder(std::string_view json, std::span<const recordField> fields)
      : s_(json), fields_(fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      auto it = std::find_if(groups_.begin(), groups_.end(),
                             [&](const keyGroup& g) { return g.key == fields[i].key; });
      if (it == groups_.end()) it = groups_.insert(groups_.end(), keyGroup{fields[i].key, -1, {}});
      if (fields[i].subkey.empty()) {
        it->direct = static_cast<int>(i);
      } else {
        it->nested.push_back(i);
      }
    }
  }

  std::optional<std::vector<record>> decode() {
    std::vector<record> records;
    skipSpace();
    if (literal("null")) {
      // no elements
    } else if (at('[')) {
      ++pos_;
      skipSpace();
      if (at(']')) {
        ++pos_;
      } else {
        for (;;) {
          records.emplace_back(fields_.size());
          if (!element(records.back())) return std::nullopt;
          skipSpace();
          if (at(',')) {
            ++pos_;
            continue;
          }
          if (!at(']')) return std::nullopt;
          ++pos_;
          break;
        }
      }
    } else {
      return std::nullopt;
    }
    skipSpace();
    if (pos_ != s_.size()) return std::nullopt;
    return records;
  }

 private:
  bool at(char c) const { return pos_ < s_.size() && s_[pos_] == c; }

  void skipSpace() {
    while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
  }

  bool literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // One element, at depth 2 (inside the list).
  bool element(record& rec) {
    skipSpace();
    if (literal("null")) return true;
    return object(2, [&](std::string_view key) {
      const keyGroup* group = matchKey(groups_, key, [](const keyGroup& g) { return g.key; });
      if (group == nullptr) return skipValue(2);
      if (group->direct >= 0) {
        const auto index = static_cast<std::size_t>(group->direct);
        return value(rec[index], fields_[index].type);
      }
      skipSpace();
      if (literal("null")) return true;
      return object(3, [&](std::string_view subkey) {
        const std::size_t* field =
            matchKey(group->nested, subkey, [&](std::size_t i) { return fields_[i].subkey; });
        if (field == nullptr) return skipValue(3);
        return value(rec[*field], fields_[*field].type);
      });
    });
  }

  // An object whose members are handed to `member` after their key and ":".
  template <typename Member>
  bool object(int depth, Member member) {
    if (!at('{') || depth > maxJSONDepth) return false;
    ++pos_;
    skipSpace();
    if (at('}')) {
      ++pos_;
      return true;
    }
    for (;;) {
      std::string_view key;
      if (!memberKey(key) || !member(key)) return false;
      skipSpace();
      if (at(',')) {
        ++pos_;
        continue;
      }
      if (!at('}')) return false;
      ++pos_;
      return true;
    }
  }

  // A key and the ":" after it.
  bool memberKey(std::string_view& key) {
    skipSpace();
    if (!at('"') || !readString(keyScratch_, key)) return false;
    skipSpace();
    if (!at(':')) return false;
    ++pos_;
    return true;
  }

  bool value(fieldValue& out, fieldType type) {
    skipSpace();
    if (literal("null")) return true;
    switch (type) {
      case fieldType::Text: {
        std::string_view text;
        if (!at('"') || !readString(textScratch_, text)) return false;
        out.text.assign(text);
        return true;
      }
      case fieldType::Flag:
        if (literal("true")) return out.flag = true, true;
        if (literal("false")) return out.flag = false, true;
        return false;
      case fieldType::Number: {
        std::string_view number;
        return readNumber(number) && toDouble(number, out.number);
      }
      case fieldType::Integer: {
        std::string_view number;
        if (!readNumber(number)) return false;
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), out.integer);
        return error == std::errc() && end == number.data() + number.size();
      }
    }
    return false;
  }

  static bool toDouble(std::string_view number, double& out) {
    char buffer[64];
    std::string longNumber;
    const char* text = buffer;
    if (number.size() < sizeof buffer) {
      number.copy(buffer, number.size());
      buffer[number.size()] = '\0';
    } else {
      longNumber.assign(number);
      text = longNumber.c_str();
    }
    // The program never changes its locale, so strtod reads "." as the decimal point.
    out = std::strtod(text, nullptr);
    // Too large for a double: a value of the wrong type. Underflow reads as 0.
    return !std::isinf(out);
  }

  // A number by the JSON grammar.
  bool readNumber(std::string_view& number) {
    const std::size_t start = pos_;
    if (at('-')) ++pos_;
    if (at('0')) {
      ++pos_;
    } else if (pos_ < s_.size() && s_[pos_] >= '1' && s_[pos_] <= '9') {
      while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    } else {
      return false;
    }
    if (at('.')) {
      ++pos_;
      if (!digits()) return false;
    }
    if (at('e') || at('E')) {
      ++pos_;
      if (at('+') || at('-')) ++pos_;
      if (!digits()) return false;
    }
    number = s_.substr(start, pos_ - start);
    return true;
  }

  bool digits() {
    const std::size_t start = pos_;
    while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    return pos_ > start;
  }

  // A string at the opening quote. `out` views the source when the string
  // needs no decoding, else `scratch`.
  bool readString(std::string& scratch, std::string_view& out) {
    const std::size_t start = ++pos_;
    while (pos_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        out = s_.substr(start, pos_ - start);
        ++pos_;
        return true;
      }
      if (c == '\\' || c < 0x20) break;
      if (c < 0x80) {
        ++pos_;
        continue;
      }
      const utf8Step step = decodeUTF8(s_, pos_);
      if (!step.valid) break;
      pos_ += step.length;
    }
    scratch.assign(s_.substr(start, pos_ - start));
    while (pos_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        out = scratch;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!escape(scratch)) return false;
      } else if (c < 0x80) {
        scratch += static_cast<char>(c);
        ++pos_;
      } else {
        const utf8Step step = decodeUTF8(s_, pos_);
        if (step.valid) {
          scratch.append(s_.substr(pos_, step.length));
        } else {
          scratch += replacementCharacter;
        }
        pos_ += step.length;
      }
    }
    return false;
  }

  // Four hexadecimal digits after "\u" at pos_; -1 when they are not there.
  long hex4(std::size_t at) const {
    if (s_.size() - at < 4) return -1;
    long value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const int digit = hexValue(s_[at + i]);
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    return value;
  }

  // One escape at the backslash; a lone surrogate becomes U+FFFD.
  bool escape(std::string& out) {
    if (s_.size() - pos_ < 2) return false;
    const char kind = s_[pos_ + 1];
    pos_ += 2;
    switch (kind) {
      case '"':
        out += '"';
        return true;
      case '\\':
        out += '\\';
        return true;
      case '/':
        out += '/';
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    const long unit = hex4(pos_);
    if (unit < 0) return false;
    pos_ += 4;
    char32_t cp = static_cast<char32_t>(unit);
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      const bool pair = cp <= 0xDBFF && s_.substr(pos_, 2) == "\\u";
      const long low = pair ? hex4(pos_ + 2) : -1;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
        pos_ += 6;
      } else {
        cp = 0xFFFD;
      }
    }
    appendUTF8(out, cp);
    return true;
  }

  // Checks and passes over any value; `depth` is the nesting level of the
  // container the value stands in.
  bool skipValue(int depth) {
    std::size_t open = 0;  // containers opened here and not yet closed
    for (;;) {
      skipSpace();
      if (pos_ >= s_.size()) return false;
      const char c = s_[pos_];
      bool closedEmpty = false;
      if (c == '{' || c == '[') {
        if (depth + static_cast<int>(open) + 1 > maxJSONDepth) return false;
        closers_.push_back(c == '{' ? '}' : ']');
        ++open;
        ++pos_;
        skipSpace();
        if (at(closers_.back())) {
          ++pos_;
          closers_.pop_back();
          --open;
          closedEmpty = true;
        } else if (c == '{') {
          std::string_view key;
          if (!memberKey(key)) return false;
          continue;
        } else {
          continue;
        }
      }
      if (!closedEmpty) {
        std::string_view ignored;
        if (c == '"') {
          if (!readString(textScratch_, ignored)) return false;
        } else if (c == '-' || isDigit(c)) {
          if (!readNumber(ignored)) return false;
        } else if (!literal("true") && !literal("false") && !literal("null")) {
          return false;
        }
      }
      // After a value: close containers until another value must follow.
      for (;;) {
        if (open == 0) return true;
        skipSpace();
        if (at(',')) {
          ++pos_;
          if (closers_.back() == '}') {
            std::string_view key;
            if (!memberKey(key)) return false;
          }
          break;
        }
        if (!at(closers_.back())) return false;
        ++pos_;
        closers_.pop_back();
        --open;
      }
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  std::span<const recordField> fields_;
  std::vector<keyGroup> groups_;
  std::vector<char> closers_;
  std::string keyScratch_;
  std::string textScratch_;
};

}  // namespace

std::optional<std::vector<record>> decodeRecords(std::string_view json,
                                                 std::span<const recordField> fields) {
  return listDecoder(json, fields).decode();
}

}  // namespace marvolin
