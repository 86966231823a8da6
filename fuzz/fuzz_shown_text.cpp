// The two ways text from outside reaches a terminal, over any bytes:
// - shownText gives what a plain reading of the rules gives: C0 control
//   characters and DEL in caret notation, C1 control characters as U+FFFD
//   (and the bidirectional controls U+202A to U+202E and U+2066 to U+2069
//   as U+FFFD once the filter takes them: that is told by shownForm), the
//   rest byte for byte, invalid UTF-8 included. So it holds none of those
//   characters, and it is valid UTF-8 when the text is.
// - quote gives double quotes around the text with every character either
//   printable as it stands or escaped; read back, the escapes give the text
//   byte for byte. It holds no control character (the bidirectional ones
//   included) and is always valid UTF-8.
// A message shows at most kQuotedInputBytes of such text (clipped): cut back
// by at most 3 bytes to a character boundary, "…" after it, and never more
// than twice as long once shown, four times once quoted. clippedFront is the
// same from the end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json_reference.h"
#include "text/clip.h"
#include "text/quote.h"
#include "text/shown_text.h"

namespace {

using fuzzcheck::utf8Length;
using marvolin::kQuotedInputBytes;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kEllipsis = "\u2026";

// The code point of the well-formed sequence of `length` bytes at `pos`.
char32_t codePointAt(std::string_view s, std::size_t pos, std::size_t length) {
  static constexpr unsigned leadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t c = static_cast<unsigned char>(s[pos]) & leadBits[length];
  for (std::size_t i = 1; i < length; ++i) {
    c = c << 6 | (static_cast<unsigned char>(s[pos + i]) & 0x3Fu);
  }
  return c;
}

void appendCodePoint(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool isBidiControl(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Whether the filter shows the bidirectional controls as U+FFFD.
bool bidiFiltered() {
  static const bool filtered = marvolin::shownForm(0x202E) == kReplacement;
  return filtered;
}

bool isControl(char32_t c, bool bidi) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || (bidi && isBidiControl(c));
}

bool validUTF8(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t length = utf8Length(s, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

// Whether a well-formed character of `s` is a control character.
bool holdsControl(std::string_view s, bool bidi) {
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t length = utf8Length(s, pos);
    if (length > 0 && isControl(codePointAt(s, pos, length), bidi)) return true;
    pos += length > 0 ? length : 1;
  }
  return false;
}

std::string plainShown(std::string_view s) {
  std::string out;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t length = utf8Length(s, pos);
    if (length == 0) {
      out += s[pos++];
      continue;
    }
    const char32_t c = codePointAt(s, pos, length);
    if (c < 0x20) {
      out += '^';
      out += static_cast<char>('@' + c);
    } else if (c == 0x7F) {
      out += "^?";
    } else if (isControl(c, bidiFiltered())) {
      out += kReplacement;
    } else {
      out.append(s, pos, length);
    }
    pos += length;
  }
  return out;
}

std::optional<std::uint32_t> hexAt(std::string_view s, std::size_t pos, std::size_t digits) {
  if (pos + digits > s.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = pos; i < pos + digits; ++i) {
    const int digit = fuzzcheck::hexDigit(s[i]);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}

// The text a quoted text stands for; nothing when it is not made by quote's
// rules: a raw character that is not printable, or an escape that is not one
// of them or stands for a character that needs none.
std::optional<std::string> unquoted(std::string_view q) {
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') return std::nullopt;
  q = q.substr(1, q.size() - 2);
  std::string out;
  for (std::size_t pos = 0; pos < q.size();) {
    if (q[pos] != '\\') {
      const std::size_t length = utf8Length(q, pos);
      if (length == 0 || q[pos] == '"') return std::nullopt;
      if (!marvolin::isPrintable(codePointAt(q, pos, length))) return std::nullopt;
      out.append(q, pos, length);
      pos += length;
      continue;
    }
    if (pos + 1 >= q.size()) return std::nullopt;
    const char escape = q[pos + 1];
    pos += 2;
    static constexpr std::string_view named = "\"\\abfnrtv", meaning = "\"\\\a\b\f\n\r\t\v";
    if (const std::size_t which = named.find(escape); which != std::string_view::npos) {
      out += meaning[which];
      continue;
    }
    const std::size_t digits = escape == 'x' ? 2 : escape == 'u' ? 4 : escape == 'U' ? 8 : 0;
    const std::optional<std::uint32_t> value = digits == 0 ? std::nullopt : hexAt(q, pos, digits);
    if (!value) return std::nullopt;
    pos += digits;
    if (escape == 'x') {
      // A control byte other than those with a name, or a byte of invalid UTF-8.
      const bool control = *value < 0x20 || *value == 0x7F;
      if (control && meaning.find(static_cast<char>(*value)) == std::string_view::npos) {
        out += static_cast<char>(*value);
        continue;
      }
      if (*value < 0x80) return std::nullopt;
      out += static_cast<char>(*value);
      continue;
    }
    // \u for a code point below U+10000, \U above; never for a printable one.
    const char32_t c = *value;
    if ((escape == 'u') != (c < 0x10000) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      return std::nullopt;
    }
    if (c < 0x80 || marvolin::isPrintable(c)) return std::nullopt;
    appendCodePoint(out, c);
  }
  return out;
}

// What clipping `text` to `limit` bytes should give: the text when it fits;
// else a prefix (with `fromEnd`, a suffix) cut back by at most 3 bytes, to a
// character boundary of valid UTF-8, with "…" on the side of the cut.
void checkClipped(std::string_view text, std::size_t limit, bool fromEnd) {
  const std::string clip =
      fromEnd ? marvolin::clippedFront(text, limit) : marvolin::clipped(text, limit);
  if (text.size() <= limit) {
    FUZZ_CHECK(clip == text);
    return;
  }
  std::string_view kept = clip;
  FUZZ_CHECK(fromEnd ? kept.starts_with(kEllipsis) : kept.ends_with(kEllipsis));
  if (fromEnd) {
    kept.remove_prefix(kEllipsis.size());
    FUZZ_CHECK(text.ends_with(kept));
  } else {
    kept.remove_suffix(kEllipsis.size());
    FUZZ_CHECK(text.starts_with(kept));
  }
  FUZZ_CHECK(kept.size() <= limit && kept.size() + 3 >= limit);
  if (validUTF8(text)) FUZZ_CHECK(validUTF8(kept));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool valid = validUTF8(text);

  const std::string shown = marvolin::shownText(text);
  FUZZ_CHECK(shown == plainShown(text));
  FUZZ_CHECK(!holdsControl(shown, bidiFiltered()));
  if (valid) FUZZ_CHECK(validUTF8(shown));

  const std::string quoted = marvolin::quote(text);
  FUZZ_CHECK(unquoted(quoted) == text);
  FUZZ_CHECK(validUTF8(quoted));
  FUZZ_CHECK(!holdsControl(quoted, true));

  fuzzcheck::choices pick(data, size);
  checkClipped(text, kQuotedInputBytes, false);
  checkClipped(text, kQuotedInputBytes, true);
  const std::size_t limit = pick.next(100);
  checkClipped(text, limit, pick.next(2) == 0);
  const std::string clip = marvolin::clipped(text);
  FUZZ_CHECK(marvolin::shownText(clip).size() <= 2 * kQuotedInputBytes + kEllipsis.size());
  FUZZ_CHECK(marvolin::quote(clip).size() <= 2 + 4 * kQuotedInputBytes + kEllipsis.size());
  return 0;
}
