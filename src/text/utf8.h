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

}  // namespace marvolin
