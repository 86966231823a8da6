#pragma once

// The tokens of a JSON text as the reader scans them, shared with the
// wording of its failures (json_reader_messages.cpp), which scans the token
// that failed once more. Everything here is inline: the reader's loops keep
// the scanners inlined, as their speed is the reader's.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/utf8.h"

namespace marvolin::jsonTokens {

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline int hexValue(char c) {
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
inline long hexUnit(std::string_view s, std::size_t pos, std::size_t& stop) {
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
inline lexProblem scanEscape(std::string_view s, std::size_t& pos, std::string& out) {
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
inline std::size_t sequenceLength(std::string_view s, std::size_t pos) {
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
inline lexProblem scanString(std::string_view s, std::size_t& pos, std::string& scratch,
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

inline bool digits(std::string_view s, std::size_t& pos) {
  const std::size_t start = pos;
  while (pos < s.size() && isDigit(s[pos])) ++pos;
  return pos > start;
}

// A number by the JSON grammar, at its "-" or first digit.
inline lexProblem scanNumber(std::string_view s, std::size_t& pos) {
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

inline bool isHexDigit(char c) { return hexValue(c) >= 0; }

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

inline lexProblem scanLiteral(std::string_view s, std::size_t& pos, std::string_view word) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (pos + i == s.size() || s[pos + i] != word[i]) {
      pos += i;
      return lexProblem::literal;
    }
  }
  pos += word.size();
  return lexProblem::none;
}

inline scannedToken scanToken(std::string_view s, std::size_t pos) {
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

}  // namespace marvolin::jsonTokens
