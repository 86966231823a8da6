#include "text/json_reader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/clip.h"
#include "text/json_indent.h"
#include "text/utf8.h"

namespace marvolin {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Why a token is not valid JSON.
enum class lexProblem {
  none,
  literal,           // a byte that starts no token, or a misspelt true, false or null
  missingQuote,      // the text ends inside a string
  controlCharacter,  // a raw byte below 0x20 inside a string
  escape,            // a backslash followed by none of "\/bfnrtu
  unicodeEscape,     // \u without four hexadecimal digits
  digitAfterMinus,
  digitAfterPoint,
  exponent,  // no sign or digit after "e"
  digitAfterSign,
};

// The scanners below start at the first byte of a token. On success they
// leave `pos` just past it; on failure `pos` is at the byte that made the
// token invalid, or at the end of the text when it ran out.

// Four hexadecimal digits at `pos` as a code unit; -1 with `stop` at the first
// byte that is not one.
long hexUnit(std::string_view s, std::size_t pos, std::size_t& stop) {
  long unit = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const int digit = pos + i < s.size() ? hexValue(s[pos + i]) : -1;
    if (digit < 0) {
      stop = std::min(pos + i, s.size());
      return -1;
    }
    unit = unit * 16 + digit;
  }
  return unit;
}

// One escape, at its backslash.
template <bool decode>
lexProblem scanEscape(std::string_view s, std::size_t& pos, std::string& out) {
  ++pos;
  if (pos == s.size()) return lexProblem::escape;
  char plain = 0;
  switch (s[pos]) {
    case '"':
    case '\\':
    case '/':
      plain = s[pos];
      break;
    case 'b':
      plain = '\b';
      break;
    case 'f':
      plain = '\f';
      break;
    case 'n':
      plain = '\n';
      break;
    case 'r':
      plain = '\r';
      break;
    case 't':
      plain = '\t';
      break;
    case 'u':
      break;
    default:
      return lexProblem::escape;
  }
  ++pos;
  if (plain != 0) {
    if constexpr (decode) out += plain;
    return lexProblem::none;
  }
  std::size_t stop = 0;
  const long unit = hexUnit(s, pos, stop);
  if (unit < 0) {
    pos = stop;
    return lexProblem::unicodeEscape;
  }
  pos += 4;
  auto codePoint = static_cast<char32_t>(unit);
  if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
    // A high surrogate and the escape of a low one after it form a pair; any
    // other surrogate stands alone and reads as U+FFFD.
    std::size_t ignored = 0;
    const long low =
        codePoint <= 0xDBFF && s.substr(pos, 2) == "\\u" ? hexUnit(s, pos + 2, ignored) : -1;
    if (low >= 0xDC00 && low <= 0xDFFF) {
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
      pos += 6;
    } else {
      codePoint = 0xFFFD;
    }
  }
  if constexpr (decode) appendUTF8(out, codePoint);
  return lexProblem::none;
}

// Moves `pos` past the bytes inside a string that need no decoding: ASCII
// from the blank on, but for the quote and the backslash. Looks at sixteen
// bytes at a time with SSE2 (every x86-64 has it), else at eight.
[[gnu::always_inline]] inline void skipPlain(std::string_view s, std::size_t& pos) {
#if defined(__SSE2__)
  const __m128i quotes = _mm_set1_epi8('"');
  const __m128i backslashes = _mm_set1_epi8('\\');
  const __m128i blanks = _mm_set1_epi8(0x20);
  while (s.size() - pos >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + pos));
    // As signed numbers, the bytes below 0x20 and those from 0x80 on are
    // exactly the ones less than 0x20.
    const __m128i stops = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, quotes), _mm_cmpeq_epi8(bytes, backslashes)),
        _mm_cmplt_epi8(bytes, blanks));
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops)); mask != 0) {
      pos += static_cast<std::size_t>(std::countr_zero(mask));
      return;
    }
    pos += 16;
  }
#else
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    while (s.size() - pos >= 8) {
      std::uint64_t bytes = 0;
      std::memcpy(&bytes, s.data() + pos, 8);
      const std::uint64_t quotes = bytes ^ (ones * '"');
      const std::uint64_t backslashes = bytes ^ (ones * '\\');
      // The high bit of each byte that is a quote, a backslash, below 0x20 or
      // from 0x80 on. Bytes after the first such byte may be marked without
      // being one, as borrows carry over, but the first mark is exact.
      const std::uint64_t attention =
          (((quotes - ones) & ~quotes) | ((backslashes - ones) & ~backslashes) |
           ((bytes - ones * 0x20) & ~bytes) | bytes) &
          highs;
      if (attention != 0) {
        pos += static_cast<std::size_t>(std::countr_zero(attention) / 8);
        return;
      }
      pos += 8;
    }
  }
#endif
  while (pos < s.size()) {
    const auto c = static_cast<unsigned char>(s[pos]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return;
    ++pos;
  }
}

// The length of the valid UTF-8 sequence at `pos`, or 0 when the byte there
// starts none. Two-byte sequences, the common ones in Dutch text, are
// recognised here at once.
std::size_t sequenceLength(std::string_view s, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  if (lead >= 0xC2 && lead <= 0xDF && s.size() - pos >= 2 &&
      (static_cast<unsigned char>(s[pos + 1]) & 0xC0) == 0x80) {
    return 2;
  }
  const utf8Step step = decodeUTF8(s, pos);
  return step.valid ? step.length : 0;
}

// The rest of a string from `pos`, the first byte after `start` that needs
// attention; see scanString.
template <bool decode>
[[gnu::noinline]] lexProblem scanStringRest(std::string_view s, std::size_t start, std::size_t& pos,
                                            std::string& scratch, std::string_view& out) {
  // Valid UTF-8 needs no decoding either: go on without copying.
  for (;;) {
    if (pos == s.size()) return lexProblem::missingQuote;
    const auto c = static_cast<unsigned char>(s[pos]);
    if (c == '"') {
      if constexpr (decode) out = std::string_view(s.data() + start, pos - start);
      ++pos;
      return lexProblem::none;
    }
    if (c == '\\' || c < 0x20) break;
    const std::size_t length = sequenceLength(s, pos);
    if (length == 0) break;
    pos += length;
    skipPlain(s, pos);
  }
  if constexpr (decode) scratch.assign(s.data() + start, pos - start);
  for (;;) {
    const std::size_t run = pos;
    skipPlain(s, pos);
    if constexpr (decode) scratch.append(s.data() + run, pos - run);
    if (pos == s.size()) return lexProblem::missingQuote;
    const auto c = static_cast<unsigned char>(s[pos]);
    if (c == '"') {
      if constexpr (decode) out = scratch;
      ++pos;
      return lexProblem::none;
    }
    if (c < 0x20) return lexProblem::controlCharacter;
    if (c == '\\') {
      if (const lexProblem problem = scanEscape<decode>(s, pos, scratch);
          problem != lexProblem::none) {
        return problem;
      }
      continue;
    }
    const std::size_t length = sequenceLength(s, pos);
    if constexpr (decode) {
      if (length != 0) {
        scratch.append(s.data() + pos, length);
      } else {
        scratch += "\xEF\xBF\xBD";
      }
    }
    pos += length != 0 ? length : 1;
  }
}

// A string, at its opening quote. With `decode`, `out` gets the decoded text:
// a view of the source when nothing needs decoding, else of `scratch`.
// Invalid UTF-8 reads as U+FFFD.
template <bool decode>
lexProblem scanString(std::string_view s, std::size_t& pos, std::string& scratch,
                      std::string_view& out) {
  const std::size_t start = ++pos;
  skipPlain(s, pos);
  if (pos < s.size() && s[pos] == '"') {
    // The common case: plain ASCII.
    if constexpr (decode) out = std::string_view(s.data() + start, pos - start);
    ++pos;
    return lexProblem::none;
  }
  return scanStringRest<decode>(s, start, pos, scratch, out);
}

bool digits(std::string_view s, std::size_t& pos) {
  const std::size_t start = pos;
  while (pos < s.size() && isDigit(s[pos])) ++pos;
  return pos > start;
}

// A number by the JSON grammar, at its "-" or first digit.
lexProblem scanNumber(std::string_view s, std::size_t& pos) {
  if (s[pos] == '-') ++pos;
  if (pos < s.size() && s[pos] == '0') {
    ++pos;
  } else if (!digits(s, pos)) {
    return lexProblem::digitAfterMinus;
  }
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    if (!digits(s, pos)) return lexProblem::digitAfterPoint;
  }
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
    ++pos;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
      ++pos;
      if (!digits(s, pos)) return lexProblem::digitAfterSign;
    } else if (!digits(s, pos)) {
      return lexProblem::exponent;
    }
  }
  return lexProblem::none;
}

// Whether a number written by the JSON grammar fits a double. Without an
// exponent only a very long one can be too large.
bool fitsDouble(std::string_view number) {
  if (number.size() < 300 && number.find_first_of("eE") == std::string_view::npos) return true;
  double ignored = 0;
  return jsonDouble(number, ignored);
}

// ---- Describing a failure ----
//
// The reader fails at the first invalid token and keeps where it starts and
// what the grammar allowed there. problem() scans that token once more, and
// the text before it, to word the failure as the JSON library that builds the
// program's values words its own: what it read, where, and what it expected.
// That library reads the text after replacing each byte of invalid UTF-8 by
// U+FFFD, so positions and the text it last read count such a byte as the
// three bytes of U+FFFD.

enum class token {
  openArray,
  closeArray,
  openObject,
  closeObject,
  colon,
  comma,
  trueLiteral,
  falseLiteral,
  nullLiteral,
  string,
  number,
  endOfText,
  invalid,
};

struct scannedToken {
  token type;
  lexProblem problem;  // for an invalid token
  std::size_t end;     // past the token; for an invalid token, where the scanners put `pos`
};

lexProblem scanLiteral(std::string_view s, std::size_t& pos, std::string_view word) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (pos + i == s.size() || s[pos + i] != word[i]) {
      pos += i;
      return lexProblem::literal;
    }
  }
  pos += word.size();
  return lexProblem::none;
}

scannedToken scanToken(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return {token::endOfText, lexProblem::none, s.size()};
  std::size_t end = pos;
  const auto scanned = [&](lexProblem problem, token type) {
    return scannedToken{problem == lexProblem::none ? type : token::invalid, problem, end};
  };
  switch (s[pos]) {
    case '[':
      return {token::openArray, lexProblem::none, pos + 1};
    case ']':
      return {token::closeArray, lexProblem::none, pos + 1};
    case '{':
      return {token::openObject, lexProblem::none, pos + 1};
    case '}':
      return {token::closeObject, lexProblem::none, pos + 1};
    case ':':
      return {token::colon, lexProblem::none, pos + 1};
    case ',':
      return {token::comma, lexProblem::none, pos + 1};
    case 't':
      return scanned(scanLiteral(s, end, "true"), token::trueLiteral);
    case 'f':
      return scanned(scanLiteral(s, end, "false"), token::falseLiteral);
    case 'n':
      return scanned(scanLiteral(s, end, "null"), token::nullLiteral);
    case '"': {
      std::string scratch;
      std::string_view ignored;
      return scanned(scanString<false>(s, end, scratch, ignored), token::string);
    }
    default:
      if (s[pos] == '-' || isDigit(s[pos])) return scanned(scanNumber(s, end), token::number);
      return {token::invalid, lexProblem::literal, pos};
  }
}

const char* tokenName(token type) {
  switch (type) {
    case token::openArray:
      return "'['";
    case token::closeArray:
      return "']'";
    case token::openObject:
      return "'{'";
    case token::closeObject:
      return "'}'";
    case token::colon:
      return "':'";
    case token::comma:
      return "','";
    case token::trueLiteral:
      return "true literal";
    case token::falseLiteral:
      return "false literal";
    case token::nullLiteral:
      return "null literal";
    case token::string:
      return "string literal";
    case token::number:
      return "number literal";
    case token::endOfText:
      return "end of input";
    case token::invalid:
      break;
  }
  return "<parse error>";
}

std::string controlCharacterText(unsigned char c) {
  static constexpr const char* names[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                          "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                          "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                          "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  char code[5];
  std::snprintf(code, sizeof code, "%.4X", c);
  std::string text = "invalid string: control character U+" + std::string(code) + " (" + names[c] +
                     ") must be escaped to \\u" + code;
  switch (c) {
    case '\b':
      return text + " or \\b";
    case '\t':
      return text + " or \\t";
    case '\n':
      return text + " or \\n";
    case '\f':
      return text + " or \\f";
    case '\r':
      return text + " or \\r";
    default:
      return text;
  }
}

// `stop` is where the scanners stopped: the byte that made the token invalid.
std::string problemText(lexProblem problem, std::string_view s, std::size_t stop) {
  switch (problem) {
    case lexProblem::literal:
      return "invalid literal";
    case lexProblem::missingQuote:
      return "invalid string: missing closing quote";
    case lexProblem::controlCharacter:
      return controlCharacterText(static_cast<unsigned char>(s[stop]));
    case lexProblem::escape:
      return "invalid string: forbidden character after backslash";
    case lexProblem::unicodeEscape:
      return "invalid string: '\\u' must be followed by 4 hex digits";
    case lexProblem::digitAfterMinus:
      return "invalid number; expected digit after '-'";
    case lexProblem::digitAfterPoint:
      return "invalid number; expected digit after '.'";
    case lexProblem::exponent:
      return "invalid number; expected '+', '-', or digit after exponent";
    case lexProblem::digitAfterSign:
      return "invalid number; expected digit after exponent sign";
    case lexProblem::none:
      break;
  }
  return "";
}

// What the library says it was parsing at a place, and what it expected there.
struct placeWords {
  const char* context;
  const char* expected;
};

placeWords wordsFor(jsonReader::place where) {
  using place = jsonReader::place;
  switch (where) {
    case place::value:
      return {"value", "'[', '{', or a literal"};
    case place::name:
      return {"object key", "string literal"};
    case place::colon:
      return {"object separator", "':'"};
    case place::afterElement:
      return {"array", "']'"};
    case place::afterMember:
      return {"object", "'}'"};
    case place::end:
      break;
  }
  return {"value", "end of input"};
}

// The length of `text` once each byte of invalid UTF-8 is replaced by U+FFFD.
std::size_t replacedLength(std::string_view text) {
  std::string storage;
  return validUTF8(text, storage).size();
}

// The byte at `pos` as the library read it: the first byte of U+FFFD for a
// byte that starts no valid UTF-8.
char byteAsRead(std::string_view s, std::size_t pos) {
  const auto byte = static_cast<unsigned char>(s[pos]);
  return byte < 0x80 || decodeUTF8(s, pos).valid ? s[pos] : '\xEF';
}

// The library shows what it read since the start of the last string or
// number token, control bytes as <U+001F>.
std::string lastRead(std::string_view s, std::size_t tokenStart, std::size_t stop) {
  std::size_t from = 0;
  if (s[tokenStart] == '"' || s[tokenStart] == '-' || isDigit(s[tokenStart])) {
    from = tokenStart;
  } else {
    for (std::size_t pos = 0;;) {
      while (pos < tokenStart && isSpace(s[pos])) ++pos;
      if (pos >= tokenStart) break;
      const scannedToken before = scanToken(s, pos);
      if (before.type == token::invalid || before.type == token::endOfText) break;
      if (before.type == token::string || before.type == token::number) from = pos;
      pos = before.end;
    }
  }
  std::string storage;
  std::string bytes(validUTF8(s.substr(from, stop - from), storage));
  if (stop < s.size()) bytes += byteAsRead(s, stop);
  std::string shown;
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) <= 0x1F) {
      char code[9];
      std::snprintf(code, sizeof code, "<U+%.4X>", static_cast<unsigned char>(c));
      shown += code;
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string tokenMessage(std::string_view s, jsonReader::place where, std::size_t at) {
  const scannedToken found = scanToken(s, at);
  // The library read up to `readTo`, and for an invalid token or the end of
  // the text one byte (or the end) more.
  const std::size_t readTo = found.end;
  const bool oneMore = found.type == token::invalid || found.type == token::endOfText;
  const std::size_t through = std::min(readTo + (oneMore ? 1 : 0), s.size());
  const std::string_view seen = s.substr(0, through);
  const auto lines = std::count(seen.begin(), seen.end(), '\n');
  const std::size_t lineStart =
      seen.rfind('\n') == std::string_view::npos ? 0 : seen.rfind('\n') + 1;
  std::size_t column = 0;
  if (lineStart > readTo) {
    column = 0;  // the byte read last was a line end
  } else if (found.type == token::number && readTo < s.size() && s[readTo] == '\n') {
    column = 0;  // the library looked at the line end after the number and lost its column
  } else {
    column = replacedLength(s.substr(lineStart, readTo - lineStart)) + (oneMore ? 1 : 0);
  }

  const placeWords words = wordsFor(where);
  std::string message = "parse error at line " + std::to_string(lines + 1) + ", column " +
                        std::to_string(column) + ": syntax error while parsing " + words.context +
                        " - ";
  if (found.type == token::invalid) {
    // Only the end of what was read is quoted: the part nearest the fault.
    message += problemText(found.problem, s, found.end) + "; last read: '" +
               clippedFront(lastRead(s, at, found.end)) + "'";
    if (where != jsonReader::place::value) message += std::string("; expected ") + words.expected;
  } else {
    message += std::string("unexpected ") + tokenName(found.type) + "; expected " + words.expected;
  }
  return message;
}

}  // namespace

bool jsonInteger(std::string_view number, std::int64_t& value) {
  const char* end = number.data() + number.size();
  const auto [stop, error] = std::from_chars(number.data(), end, value);
  return error == std::errc() && stop == end;
}

bool jsonDouble(std::string_view number, double& value) {
  const char* end = number.data() + number.size();
  if (std::from_chars(number.data(), end, value).ec == std::errc()) return true;
  // Out of range: too large, or too small, which reads as 0.
  const std::string text(number);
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
  if (numbers_ == hugeNumbers::invalid && !fitsDouble(number)) {
    failure_ = {failure::hugeNumber, place::value, start, pos_};
    return false;
  }
  return true;
}

bool jsonReader::enter() {
  if (depth_ >= maxJSONDepth) return failTooDeep();
  ++depth_;
  ++pos_;  // past "{" or "["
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
    if (c != '"') return fail(place::name, pos_);
  } else if (c != '}') {
    return fail(place::afterMember, pos_);
  }
  if (c == '}') {
    ++pos_;
    leave();
    return false;
  }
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
      if (skipping_.empty()) return true;
      std::string_view name;
      if (skipping_.back() == '{' ? nextMember(name) : nextElement()) break;
      if (failed()) return false;
      skipping_.pop_back();
    }
  }
}

bool jsonReader::finish() {
  if (failed()) return false;
  skipSpace();
  return pos_ == text_.size() || fail(place::end, pos_);
}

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
  return tokenMessage(text_, failure_.where, failure_.at);
}

}  // namespace marvolin
