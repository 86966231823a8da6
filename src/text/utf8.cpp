/*
 * Decodes, counts, encodes, repairs and trims UTF-8 text. decodeUTF8 is the one decoder, and it
 * reports invalid input as a one-byte step that carries the raw byte, so every loop here moves on
 * by step.length and keeps advancing. characterCount and validUTF8 skip ASCII bytes without
 * calling it; trimSpace decodes every character.
 */
#include "text/utf8.h"

namespace marvolin {

utf8Step decodeUTF8(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  // An invalid step carries the raw byte as its code point.
  const utf8Step invalid{b0, 1, false};
  if (b0 < 0x80) return {b0, 1, true};

  std::size_t length;
  char32_t cp;
  char32_t min;
  // The ranges leave out 0xC0 and 0xC1, whose sequences are always overlong, and leads above 0xF4,
  // which would go past U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1Fu, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0Fu, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07u, min = 0x10000;
  } else {
    return invalid;
  }
  // A sequence cut off by the end of the text is invalid, and this check also keeps the reads
  // inside the text.
  if (text.size() - pos < length) return invalid;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return invalid;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  // Example: E0 80 80 decodes to 0, below 0x800, so it is overlong; ED A0 80 decodes to 0xD800, a
  // surrogate.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return invalid;
  return {cp, length, true};
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) {
    const auto b = static_cast<unsigned char>(text[pos]);
    // An invalid lead byte counts as one character and moves on by one byte.
    pos += b < 0x80 ? 1 : decodeUTF8(text, pos).length;
  }
  return count;
}

void appendUTF8(std::string& out, char32_t cp) {
  // The range picks the byte count: U+00E9 is below 0x800 and gives C3 A9.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The first pass only looks for the first invalid byte; valid text leaves `storage` untouched.
std::string_view validUTF8(std::string_view text, std::string& storage) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const utf8Step step = decodeUTF8(text, pos);
    if (!step.valid) break;
    pos += step.length;
  }
  if (pos == text.size()) return text;
  storage.reserve(text.size() + 16);
  // The valid prefix is copied once, and repair goes on from the first bad byte.
  storage.assign(text.substr(0, pos));
  while (pos < text.size()) {
    const utf8Step step = decodeUTF8(text, pos);
    if (step.valid) {
      storage.append(text.substr(pos, step.length));
    } else {
      // Each invalid byte becomes three bytes, so `storage` may grow past its reserve.
      appendUTF8(storage, U'\uFFFD');
    }
    pos += step.length;
  }
  return storage;
}

bool isUnicodeSpace(char32_t c) {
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

std::string_view trimSpace(std::string_view text) {
  // begin == size marks "no non-space seen yet"; end follows the end of the last non-space, and
  // invalid bytes count as non-space.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8Step step = decodeUTF8(text, pos);
    if (!step.valid || !isUnicodeSpace(step.codePoint)) {
      if (begin == text.size()) begin = pos;
      end = pos + step.length;
    }
    pos += step.length;
  }
  // Empty or all-space text gives an empty view.
  return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

}  // namespace marvolin
