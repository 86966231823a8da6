/*
 * A pull reader over JSON text, with number helpers beside it. Each read, enter or skip call first
 * checks that peek() shows the expected kind, then consumes the token and moves pos_. After an
 * enter call, the caller walks the container with nextMember or nextElement; depth_ bounds the
 * nesting, and fresh_ marks a container just entered. A failure is recorded in failure_ and every
 * later call then returns false. problem() turns the recorded failure into words only when asked.
 */
#include "json/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "json/json_reader_messages.h"
#include "json/json_tokens.h"
#include "text/clip.h"

namespace marvolin {
namespace {

using namespace jsonTokens;

// Whether a number written by the JSON grammar fits a double. Without an
// exponent only a very long one can be too large.
bool fitsDouble(std::string_view number) {
  // Under 300 characters with no exponent, the integer part has at most 299 digits, so it stays
  // below about 1e299, far under the largest double (about 1.8e308).
  if (number.size() < 300 && number.find_first_of("eE") == std::string_view::npos) return true;
  double ignored = 0;
  return jsonDouble(number, ignored);
}

}  // namespace

bool jsonInteger(std::string_view number, std::int64_t& value) {
  const char* end = number.data() + number.size();
  // Requiring stop == end refuses a partial read: "12.5" stops at '.', and "-9223372036854775809"
  // is out of range; both give false.
  const auto [stop, error] = std::from_chars(number.data(), end, value);
  return error == std::errc() && stop == end;
}

bool jsonDouble(std::string_view number, double& value) {
  const char* end = number.data() + number.size();
  if (std::from_chars(number.data(), end, value).ec == std::errc()) return true;
  // Out of range: too large, or too small, which reads as 0.
  const std::string text(number);
  // strtod needs a terminated string, hence the copy. "1e400" gives infinity and false; "1e-400"
  // gives a value at or near 0 and true.
  value = std::strtod(text.c_str(), nullptr);
  return !std::isinf(value);
}

jsonReader::jsonReader(std::string_view text, hugeNumbers numbers)
    : text_(text), numbers_(numbers) {}

bool jsonReader::literal(std::string_view word) {
  if (text_.substr(pos_, word.size()) != word) return false;
  pos_ += word.size();
  return true;
}

bool jsonReader::fail(place where, std::size_t at) {
  // Only the first failure is kept, so problem() reports the earliest error even when callers go
  // on calling after it.
  if (!failed()) failure_ = {failure::token, where, at, 0};
  return false;
}

bool jsonReader::failTooDeep() {
  if (!failed()) failure_ = {failure::tooDeep, place::value, pos_, 0};
  return false;
}

bool jsonReader::failNoValue() { return fail(place::value, pos_); }

bool jsonReader::readNull() {
  if (peek() != jsonKind::null) return false;
  // peek() may report null for text such as "nul" or "nulx"; the failure is then placed at the
  // token.
  return literal("null") || fail(place::value, pos_);
}

bool jsonReader::readBoolean(bool& value) {
  if (peek() != jsonKind::boolean) return false;
  if (literal("true")) {
    value = true;
  } else if (literal("false")) {
    value = false;
  } else {
    return fail(place::value, pos_);
  }
  return true;
}

bool jsonReader::readString(std::string_view& value) {
  if (peek() != jsonKind::string) return false;
  const std::size_t start = pos_;
  if (scanString<true>(text_, pos_, valueScratch_, value) != lexProblem::none) {
    return fail(place::value, start);
  }
  return true;
}

bool jsonReader::readNumber(std::string_view& number) {
  if (peek() != jsonKind::number) return false;
  const std::size_t start = pos_;
  if (scanNumber(text_, pos_) != lexProblem::none) return fail(place::value, start);
  number = text_.substr(start, pos_ - start);
  // A huge number keeps its start and end, so problem() can quote it. isJSONDocument reads with
  // hugeNumbers::allowed, which passes any number the grammar accepts.
  if (numbers_ == hugeNumbers::invalid && !fitsDouble(number)) {
    failure_ = {failure::hugeNumber, place::value, start, pos_};
    return false;
  }
  return true;
}

bool jsonReader::enter() {
  // When maxJSONDepth levels are already open, a further container fails, and pos_ stays on its
  // bracket.
  if (depth_ >= maxJSONDepth) return failTooDeep();
  ++depth_;
  ++pos_;  // past "{" or "["
  // fresh_ tells the first nextMember or nextElement call that no ',' comes before the first
  // entry, and that an immediate close ends an empty container.
  fresh_ = true;
  return true;
}

void jsonReader::leave() {
  --depth_;
  fresh_ = false;
}

bool jsonReader::enterObject() { return peek() == jsonKind::object && enter(); }

bool jsonReader::enterArray() { return peek() == jsonKind::array && enter(); }

bool jsonReader::nextMember(std::string_view& name) {
  if (failed()) return false;
  skipSpace();
  char c = next();
  if (fresh_) {
    fresh_ = false;
  } else if (c == ',') {
    ++pos_;
    skipSpace();
    c = next();
    // A trailing comma such as {"a":1,} fails here, at the '}'.
    if (c != '"') return fail(place::name, pos_);
  } else if (c != '}') {
    return fail(place::afterMember, pos_);
  }
  if (c == '}') {
    ++pos_;
    leave();
    // False both for a closed object and for a failure; callers tell them apart with failed(), as
    // skipValue does.
    return false;
  }
  // In a fresh object, anything but '"' or '}' fails here: "{,}" fails at the ','.
  if (c != '"') return fail(place::name, pos_);
  const std::size_t start = pos_;
  if (scanString<true>(text_, pos_, nameScratch_, name) != lexProblem::none) {
    return fail(place::name, start);
  }
  skipSpace();
  if (next() != ':') return fail(place::colon, pos_);
  ++pos_;
  return true;
}

bool jsonReader::nextElement() {
  if (failed()) return false;
  skipSpace();
  const char c = next();
  if (fresh_) {
    fresh_ = false;
    // In a fresh array, a value starts at c without being consumed; the next read checks it.
    if (c != ']') return true;
  } else if (c == ',') {
    ++pos_;
    return true;
  } else if (c != ']') {
    return fail(place::afterElement, pos_);
  }
  ++pos_;
  leave();
  return false;
}

bool jsonReader::skipValue() {
  // skipping_ holds the opening bracket of each container entered while skipping, innermost last.
  skipping_.clear();
  for (;;) {
    switch (peek()) {
      case jsonKind::none:
        return false;
      case jsonKind::object:
      case jsonKind::array: {
        const char opening = text_[pos_];
        if (!enter()) return false;
        skipping_.push_back(opening);
        break;
      }
      case jsonKind::string: {
        const std::size_t start = pos_;
        std::string_view ignored;
        if (scanString<false>(text_, pos_, valueScratch_, ignored) != lexProblem::none) {
          return fail(place::value, start);
        }
        break;
      }
      case jsonKind::number: {
        std::string_view ignored;
        // Numbers go through readNumber, so the huge-number rule holds the same as when reading.
        if (!readNumber(ignored)) return false;
        break;
      }
      case jsonKind::boolean:
        if (!literal("true") && !literal("false")) return fail(place::value, pos_);
        break;
      case jsonKind::null:
        if (!literal("null")) return fail(place::value, pos_);
        break;
    }
    // Leave the containers this value completed, up to the next value.
    for (;;) {
      // An empty stack means the outermost value is complete; a top-level scalar ends here at
      // once.
      if (skipping_.empty()) return true;
      std::string_view name;
      // True means another value follows in this container; false without a failure means it
      // closed, so its parent is checked next.
      if (skipping_.back() == '{' ? nextMember(name) : nextElement()) break;
      if (failed()) return false;
      skipping_.pop_back();
    }
  }
}

bool isJSONDocument(std::string_view text) {
  jsonReader reader(text, hugeNumbers::allowed);
  // finish rejects trailing text: "1 2" skips the 1, then fails at the '2'.
  return reader.skipValue() && reader.finish();
}

bool jsonReader::finish() {
  if (failed()) return false;
  skipSpace();
  return pos_ == text_.size() || fail(place::end, pos_);
}

// The reader keeps only where the token that failed starts and what the
// grammar allowed there; problem() words it when asked, scanning that token
// once more and the text before it.
std::string jsonReader::problem() const {
  switch (failure_.reason) {
    case failure::none:
      return "";
    case failure::tooDeep:
      return "nesting deeper than " + std::to_string(maxJSONDepth) + " levels";
    case failure::hugeNumber:
      return "number overflow parsing '" +
             clipped(text_.substr(failure_.at, failure_.end - failure_.at)) + "'";
    case failure::token:
      break;
  }
  return describeTokenFailure(text_, failure_.where, failure_.at);
}

}  // namespace marvolin
