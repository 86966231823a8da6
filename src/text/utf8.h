#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marvolin {

// One step of UTF-8 decoding.
struct utf8Step {
  char32_t codePoint;  // the decoded character; for an invalid byte, that byte
  std::size_t length;  // bytes consumed, 1 to 4
  bool valid;          // false: the byte at the position starts no valid sequence
};

// Decodes the character at `pos` (which must lie before the end). Overlong
// forms, surrogates and values above U+10FFFF are invalid; an invalid sequence
// consumes exactly one byte.
utf8Step decodeUTF8(std::string_view text, std::size_t pos);

// Number of characters; each byte of an invalid sequence counts as one.
std::size_t characterCount(std::string_view text);

// Appends the UTF-8 form of a code point.
void appendUTF8(std::string& out, char32_t codePoint);

// The text with every byte of invalid UTF-8 replaced by U+FFFD. Valid text
// is returned as it is, without a copy; otherwise the result lives in `storage`.
std::string_view validUTF8(std::string_view text, std::string& storage);

// Whether a code point is white space in Unicode's sense (ASCII blanks, NEL,
// no-break and other spaces, line and paragraph separators).
bool isUnicodeSpace(char32_t codePoint);

// The text without leading and trailing white space.
std::string_view trimSpace(std::string_view text);

}  // namespace marvolin
