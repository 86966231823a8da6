/*
 * Wraps text in double quotes for display: printable code points stay as their bytes, and every
 * other code point or bad byte becomes a backslash escape. Printability outside ASCII comes from a
 * range table that must be sorted by its first code point and have no overlaps, or the binary
 * search in isPrintable gives wrong answers.
 */
#include "text/quote.h"

#include <algorithm>
#include <iterator>

#include "text/utf8.h"

namespace marvolin {
namespace {

struct PrintableRange {
  char32_t first;
  char32_t last;
};

#include "text/printable_ranges.inc"

// Writes `digits` lowercase hex digits, most significant first: 0x7F with 2 gives "7f".
void appendHex(std::string& out, char32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out += kDigits[(value >> shift) & 0xF];
  }
}

}  // namespace

bool isPrintable(char32_t codePoint) {
  // ASCII counts as printable from space through '~'; DEL does not.
  if (codePoint < 0x80) return codePoint >= 0x20 && codePoint < 0x7F;
  // The last range that starts at or before the code point is the only one
  // that can hold it.
  const auto* next =
      std::upper_bound(std::begin(kPrintableRanges), std::end(kPrintableRanges), codePoint,
                       [](char32_t cp, const PrintableRange& range) { return cp < range.first; });
  if (next == std::begin(kPrintableRanges)) return false;
  return codePoint <= std::prev(next)->last;
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t pos = 0; pos < text.size();) {
    // Every step advances by step.length, so decoding goes on after an invalid sequence.
    const utf8Step step = decodeUTF8(text, pos);
    const std::string_view bytes = text.substr(pos, step.length);
    pos += step.length;
    const char32_t c = step.codePoint;
    if (!step.valid) {
      out += "\\x";
      appendHex(out, c, 2);
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (isPrintable(c)) {
      out += bytes;
    } else if (c == '\a') {
      out += "\\a";
    } else if (c == '\b') {
      out += "\\b";
    } else if (c == '\f') {
      out += "\\f";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\v') {
      out += "\\v";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      appendHex(out, c, 2);
    } else if (c < 0x10000) {
      out += "\\u";
      appendHex(out, c, 4);
    } else {
      out += "\\U";
      appendHex(out, c, 8);
    }
  }
  out += '"';
  return out;
}

}  // namespace marvolin
