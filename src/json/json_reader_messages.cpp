// How the reader words a failure: the way the JSON library that builds the
// program's values words its own, so that a message reads the same whichever
// of the two looked at the text.
#include "json/json_reader_messages.h"

#include <algorithm>
#include <cstdio>

#include "json/json_tokens.h"
#include "text/clip.h"
#include "text/utf8.h"

namespace marvolin {
namespace {

using namespace jsonTokens;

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

}  // namespace

std::string describeTokenFailure(std::string_view s, jsonReader::place where, std::size_t at) {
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

}  // namespace marvolin
