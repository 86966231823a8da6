#pragma once

// What the fuzz targets check the program's JSON readers against: the events
// that nlohmann's parser (the library the program builds values with) reports
// for a text, after the text is brought in line with the program's reading
// rules. Also the check that ends a run on a violated invariant.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json_reader.h"

namespace fuzzcheck {

[[noreturn]] inline void violated(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant violated: %s\n", file, line, what);
  std::abort();
}

// Aborts, so that libFuzzer keeps the input, when `condition` does not hold.
#define FUZZ_CHECK(condition) \
  ((condition) ? void(0) : ::fuzzcheck::violated(#condition, __FILE__, __LINE__))

// One step of reading a JSON text in document order.
struct event {
  enum class kind {
    null,
    boolean,
    integer,          // a number nlohmann keeps as int64_t
    unsignedInteger,  // a number nlohmann keeps as uint64_t
    floating,         // any other number
    string,
    key,
    startObject,
    endObject,
    startArray,
    endArray,
    number,   // walks only: a number as written, in `text`
    skipped,  // walks only: a whole value passed over
  };
  event(kind what) : type(what) {}
  event(kind what, std::string value) : type(what), text(std::move(value)) {}

  kind type;
  bool flag = false;
  std::int64_t integer = 0;
  std::uint64_t unsignedInteger = 0;
  double floating = 0;
  std::string text;
  bool huge = false;  // a number too large for a double, given to nlohmann as 0
};

struct reference {
  bool valid = false;    // one JSON value with nothing but white space around it
  bool tooDeep = false;  // it nests deeper than maxJSONDepth; `events` stop there
  std::vector<event> events;
};

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Member names the program reads without regard to ASCII letter case.
inline bool sameButCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

inline int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the four hexadecimal digits at `pos`, or -1.
inline long hexUnit(std::string_view s, std::size_t pos) {
  if (s.size() < pos + 4) return -1;
  long unit = 0;
  for (std::size_t i = pos; i < pos + 4; ++i) {
    if (hexDigit(s[i]) < 0) return -1;
    unit = unit * 16 + hexDigit(s[i]);
  }
  return unit;
}

// The length of the well-formed UTF-8 sequence at `pos` (Unicode's table of
// well-formed byte sequences), or 0 when none starts there.
inline std::size_t utf8Length(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) -> unsigned {
    return pos + i < s.size() ? static_cast<unsigned char>(s[pos + i]) : 0x100;
  };
  const unsigned lead = byte(0);
  if (lead < 0x80) return 1;
  unsigned low = 0x80, high = 0xBF;
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// Whether `s` is a number by the JSON grammar.
inline bool isJSONNumber(std::string_view s) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i > start;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

// Whether a number as written is too large for a double.
inline bool hugeNumber(std::string_view number) {
  return std::isinf(std::strtod(std::string(number).c_str(), nullptr));
}

// Whether the readers take text with invalid UTF-8 inside strings: jsonReader
// reads each such byte as U+FFFD and reindentJSON copies it unchecked. JSON
// text must be UTF-8; false holds the readers to that.
inline constexpr bool invalidUTF8Accepted = true;

// Brings `in` in line with the program's reading rules for nlohmann's
// parser: every byte that starts no well-formed UTF-8 becomes U+FFFD, and so
// does a \u escape of a surrogate that is not a high one followed by the
// escape of a low one; with `hugeNumbersAllowed`, a number too large for a
// double becomes 0, and `huge` tells for every number of the text, in order,
// whether it was one. False when the text can be no JSON for a rule nlohmann
// does not keep: it skips a leading byte-order mark and ends the text at a
// NUL byte; and for invalid UTF-8 unless invalidUTF8Accepted.
inline bool adjustText(std::string_view in, bool hugeNumbersAllowed, std::string& out,
                       std::vector<bool>& huge) {
  if (in.find('\0') != std::string_view::npos || in.substr(0, 3) == "\xEF\xBB\xBF") return false;
  std::string text;
  for (std::size_t pos = 0; pos < in.size();) {
    const std::size_t length = utf8Length(in, pos);
    if (length == 0) {
      if (!invalidUTF8Accepted) return false;
      text += "\xEF\xBF\xBD";
      ++pos;
    } else {
      text.append(in.substr(pos, length));
      pos += length;
    }
  }
  out.clear();
  bool inString = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const char c = text[pos];
    if (inString && c == '\\' && pos + 1 < text.size() && text[pos + 1] == 'u' &&
        hexUnit(text, pos + 2) >= 0) {
      const long unit = hexUnit(text, pos + 2);
      const long next = text.substr(pos + 6, 2) == "\\u" ? hexUnit(text, pos + 8) : -1;
      if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
        out.append(text, pos, 12);
        pos += 12;
      } else if (unit >= 0xD800 && unit <= 0xDFFF) {
        out += "\\uFFFD";
        pos += 6;
      } else {
        out.append(text, pos, 6);
        pos += 6;
      }
    } else if (inString && c == '\\') {
      out.append(text, pos, 2);
      pos += 2;
    } else if (c == '"') {
      inString = !inString;
      out += c;
      ++pos;
    } else if (!inString && (c == '-' || isDigit(c))) {
      std::size_t end = pos;
      while (end < text.size() && (isDigit(text[end]) || text[end] == '-' || text[end] == '+' ||
                                   text[end] == '.' || text[end] == 'e' || text[end] == 'E')) {
        ++end;
      }
      const std::string_view run = std::string_view(text).substr(pos, end - pos);
      huge.push_back(hugeNumbersAllowed && isJSONNumber(run) && hugeNumber(run));
      if (huge.back()) {
        out += '0';
      } else {
        out.append(run);
      }
      pos = end;
    } else {
      out += c;
      ++pos;
    }
  }
  return true;
}

// Records nlohmann's SAX events, up to the first level deeper than
// maxJSONDepth.
class recorder : public nlohmann::json_sax<nlohmann::json> {
 public:
  recorder(reference& ref, const std::vector<bool>& huge) : ref_(ref), huge_(huge) {}

  bool null() override { return add({event::kind::null}); }
  bool boolean(bool value) override {
    event e{event::kind::boolean};
    e.flag = value;
    return add(std::move(e));
  }
  bool number_integer(number_integer_t value) override {
    event e{event::kind::integer};
    e.integer = value;
    return addNumber(std::move(e));
  }
  bool number_unsigned(number_unsigned_t value) override {
    event e{event::kind::unsignedInteger};
    e.unsignedInteger = value;
    return addNumber(std::move(e));
  }
  bool number_float(number_float_t value, const string_t&) override {
    event e{event::kind::floating};
    e.floating = value;
    return addNumber(std::move(e));
  }
  bool string(string_t& value) override { return add(event(event::kind::string, value)); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(event::kind::startObject); }
  bool key(string_t& value) override { return add(event(event::kind::key, value)); }
  bool end_object() override { return close(event::kind::endObject); }
  bool start_array(std::size_t) override { return open(event::kind::startArray); }
  bool end_array() override { return close(event::kind::endArray); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool add(event e) {
    if (!ref_.tooDeep) ref_.events.push_back(std::move(e));
    return true;
  }
  bool addNumber(event e) {
    // In a valid text every run that adjustText took for a number is one.
    e.huge = numbers_ < huge_.size() && huge_[numbers_];
    ++numbers_;
    return add(std::move(e));
  }
  bool open(event::kind type) {
    if (++depth_ > marvolin::maxJSONDepth) ref_.tooDeep = true;
    return add({type});
  }
  bool close(event::kind type) {
    --depth_;
    return add({type});
  }

  reference& ref_;
  const std::vector<bool>& huge_;
  std::size_t numbers_ = 0;
  int depth_ = 0;
};

// What nlohmann's parser makes of `text` read by the program's rules.
inline reference referenceOf(std::string_view text, bool hugeNumbersAllowed = false) {
  reference ref;
  std::string adjusted;
  std::vector<bool> huge;
  if (!adjustText(text, hugeNumbersAllowed, adjusted, huge)) return ref;
  recorder events(ref, huge);
  ref.valid = nlohmann::json::sax_parse(adjusted, &events);
  return ref;
}

// What nlohmann's parser makes of the first JSON value of `text`, read by the
// program's rules, whatever follows that value (a NUL byte included: the
// text is given to nlohmann up to it). `valid` says that one value stands
// at the start, after white space.
inline reference referenceOfFirstValue(std::string_view text, bool hugeNumbersAllowed = false) {
  reference ref;
  std::string adjusted;
  std::vector<bool> huge;
  if (!adjustText(text.substr(0, text.find('\0')), hugeNumbersAllowed, adjusted, huge)) return ref;
  recorder events(ref, huge);
  ref.valid = nlohmann::json::sax_parse(adjusted, &events, nlohmann::json::input_format_t::json,
                                        /*strict=*/false);
  return ref;
}

// The index after the whole value whose first event is at `at`.
inline std::size_t afterValue(const std::vector<event>& events, std::size_t at) {
  int depth = 0;
  do {
    const event::kind type = events.at(at++).type;
    if (type == event::kind::startObject || type == event::kind::startArray) ++depth;
    if (type == event::kind::endObject || type == event::kind::endArray) --depth;
  } while (depth > 0);
  return at;
}

// A small generator seeded by the input, for the choices a target makes
// while it reads, so that a crashing input replays the same way.
struct choices {
  std::uint64_t state;

  choices(const std::uint8_t* data, std::size_t size) : state(1469598103934665603u) {
    for (std::size_t i = 0; i < size; ++i) state = (state ^ data[i]) * 1099511628211u;
  }
  unsigned next(unsigned range) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<unsigned>((state >> 33) % range);
  }
};

}  // namespace fuzzcheck
