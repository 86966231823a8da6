#include "json/json_indent.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/json_reader.h"
#include "json/json_tokens.h"

namespace marvolin {
namespace {

using jsonTokens::isDigit;
using jsonTokens::isHexDigit;
using jsonTokens::isSpace;

// Where the re-indented text goes: a buffer of kPieceBytes, handed to
// `write` whenever it is full. The writer keeps its own cursor into it and
// makes sure before each short write (at most kSlack bytes) that the cursor
// stands before limit(); the buffer has kSlack bytes of room past the limit.
class pieceBuffer {
 public:
  static constexpr std::size_t kPieceBytes = 128 * 1024;
  static constexpr std::size_t kSlack = 64;

  explicit pieceBuffer(const std::function<void(std::string_view)>& write)
      : write_(write), buffer_(new char[kPieceBytes + kSlack]) {}

  char* begin() const { return buffer_.get(); }
  char* limit() const { return buffer_.get() + kPieceBytes; }

  // Writes what stands before `cursor`; returns the new cursor.
  [[gnu::noinline]] char* flush(char* cursor) {
    if (cursor != begin())
      write_(std::string_view(begin(), static_cast<std::size_t>(cursor - begin())));
    return begin();
  }

  // Appends text of any length at `cursor`; returns the new cursor.
  [[gnu::noinline]] char* append(char* cursor, std::string_view text) {
    while (!text.empty()) {
      if (cursor >= limit()) cursor = flush(cursor);
      const std::size_t n =
          std::min(static_cast<std::size_t>(limit() + kSlack - cursor), text.size());
      std::memcpy(cursor, text.data(), n);
      cursor += n;
      text.remove_prefix(n);
    }
    return cursor;
  }

 private:
  const std::function<void(std::string_view)>& write_;
  std::unique_ptr<char[]> buffer_;
};

// Re-indents `in` into `out` when kWrite is true; when it is false the
// document is only checked, to learn whether it is valid before any of it is
// written. Works in one pass without recursion. The positions in the input
// and the output are local variables, so that the compiler keeps them in
// registers while bytes are stored. Strings are scanned sixteen bytes at a
// time with SSE2 (every x86-64 has it), else byte by byte; while writing,
// each sixteen bytes are stored as they are scanned, and the output cursor
// then moves over as many as belong to the string.
template <bool kWrite>
bool reindent(std::string_view in, std::string_view indent, pieceBuffer* out) {
  constexpr std::size_t kSlack = pieceBuffer::kSlack;
  const char* p = in.data();
  const char* const end = p + in.size();
  char* o = nullptr;
  char* limit = nullptr;
  if constexpr (kWrite) {
    o = out->begin();
    limit = out->limit();
  }
  // A line end and at least kSlack bytes of indentation after it: one copy
  // of kSlack bytes serves every line end of the usual depths.
  std::string pad = "\n";
  while (pad.size() < kSlack) pad.append(indent.empty() ? std::string_view(" ") : indent);
  // '{' or '[' for every open non-empty container, the innermost last.
  const auto open = std::make_unique_for_overwrite<char[]>(maxJSONDepth);
  std::size_t depth = 0;

  // The helpers are forced inline: called as functions, they would reach p
  // and o through memory, which every byte stored may alias.

  // Room for kSlack bytes at o.
  const auto room = [&]() __attribute__((always_inline)) {
    if constexpr (kWrite) {
      if (o >= limit) o = out->flush(o);
    }
  };
  const auto putChar = [&](char c) __attribute__((always_inline)) {
    if constexpr (kWrite) {
      room();
      *o++ = c;
    }
  };
  // At most kSlack bytes.
  const auto putShort = [&](const char* from, std::size_t n) __attribute__((always_inline)) {
    if constexpr (kWrite) {
      room();
      std::memcpy(o, from, n);
      o += n;
    }
  };
  // The same for bytes of the input: up to 16 of them are copied as one
  // block of 16 when the input goes on that far (the rest is overwritten).
  const auto putInput = [&](const char* from, std::size_t n) __attribute__((always_inline)) {
    if constexpr (kWrite) {
      room();
      if (n <= 16 && end - from >= 16) {
        std::memcpy(o, from, 16);
      } else {
        std::memcpy(o, from, n);
      }
      o += n;
    }
  };
  const auto skipSpace = [&]() __attribute__((always_inline)) {
    while (p != end && static_cast<unsigned char>(*p) <= ' ' && isSpace(*p)) ++p;
  };
  // A line end and the indentation of the current depth.
  const auto newline = [&]() __attribute__((always_inline)) {
    if constexpr (kWrite) {
      const std::size_t length = 1 + depth * indent.size();
      if (length <= kSlack) {
        room();
        std::memcpy(o, pad.data(), kSlack);
        o += length;
      } else {
        while (pad.size() < length) pad.append(indent);
        o = out->append(o, std::string_view(pad.data(), length));
      }
    }
  };

  // Moves p to the first '"', '\' or control byte below 0x20 at or after it
  // (or the end), writing the bytes it passes.
  const auto plainRun = [&]() __attribute__((always_inline)) {
#if defined(__SSE2__)
    const __m128i quotes = _mm_set1_epi8('"');
    const __m128i backslashes = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // A byte is at most 0x1F when the unsigned minimum with 0x1F is itself.
      const __m128i stops = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(bytes, quotes), _mm_cmpeq_epi8(bytes, backslashes)),
          _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes));
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
      const int plain = mask == 0 ? 16 : std::countr_zero(mask);
      if constexpr (kWrite) {
        room();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), bytes);
        o += plain;
      }
      p += plain;
      if (mask != 0) return;
    }
#endif
    for (; p != end; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      if (c == '"' || c == '\\' || c < 0x20) return;
      putChar(static_cast<char>(c));
    }
  };

  // A string starting at the '"' at p: its plain runs, then what stopped
  // them (the closing quote, an escape, or a byte that makes it invalid).
  const auto string = [&]() __attribute__((always_inline))->bool {
    putChar('"');
    ++p;
    for (;;) {
      plainRun();
      if (p == end) return false;
      const char* const escape = p;
      const char c = *p++;
      if (c == '"') break;
      if (c != '\\' || p == end) return false;
      switch (*p++) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          break;
        case 'u':
          if (end - p < 4) return false;
          for (int i = 0; i < 4; ++i) {
            if (!isHexDigit(*p++)) return false;
          }
          break;
        default:
          return false;
      }
      putInput(escape, static_cast<std::size_t>(p - escape));
    }
    putChar('"');
    return true;
  };

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  const auto number = [&]() __attribute__((always_inline))->bool {
    const char* const start = p;
    const auto digitHere = [&]() __attribute__((always_inline)) { return p != end && isDigit(*p); };
    const auto skipDigits = [&]() __attribute__((always_inline)) {
      while (digitHere()) ++p;
    };
    if (p != end && *p == '-') ++p;
    if (!digitHere()) return false;
    if (*p++ != '0') skipDigits();
    if (p != end && *p == '.') {
      ++p;
      if (!digitHere()) return false;
      skipDigits();
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p != end && (*p == '+' || *p == '-')) ++p;
      if (!digitHere()) return false;
      skipDigits();
    }
    const auto length = static_cast<std::size_t>(p - start);
    if (length <= kSlack) {
      putInput(start, length);
    } else if constexpr (kWrite) {
      o = out->append(o, std::string_view(start, length));
    }
    return true;
  };

  const auto literal = [&](std::string_view word) __attribute__((always_inline)) {
    if (static_cast<std::size_t>(end - p) < word.size() ||
        std::memcmp(p, word.data(), word.size()) != 0) {
      return false;
    }
    p += word.size();
    putShort(word.data(), word.size());
    return true;
  };

  const auto scalar = [&]() __attribute__((always_inline))->bool {
    switch (*p) {
      case '"':
        return string();
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default:
        return number();
    }
  };

  // A key, the ':' after it and the white space up to the value.
  const auto member = [&]() __attribute__((always_inline))->bool {
    if (p == end || *p != '"' || !string()) return false;
    skipSpace();
    if (p == end || *p != ':') return false;
    ++p;
    putShort(": ", 2);
    skipSpace();
    return true;
  };

  skipSpace();
  if (p == end) return false;
  for (;;) {
    // A value starts at p (white space before it is already skipped).
    if (p == end) return false;
    const char c = *p;
    if (c == '{' || c == '[') {
      if (depth == static_cast<std::size_t>(maxJSONDepth)) return false;
      const char close = c == '{' ? '}' : ']';
      ++p;
      skipSpace();
      if (p != end && *p == close) {
        ++p;
        const char pair[] = {c, close};
        putShort(pair, 2);
      } else {
        putChar(c);
        open[depth++] = c;
        newline();
        if (c == '{' && !member()) return false;
        continue;
      }
    } else if (!scalar()) {
      return false;
    }

    // After a value: close finished containers until a ',' starts the next
    // value, or the top-level value is done.
    for (;;) {
      if (depth == 0) {
        const char* const rest = p;
        skipSpace();
        if (p != end) return false;
        if constexpr (kWrite) {
          o = out->append(o, std::string_view(rest, static_cast<std::size_t>(end - rest)));
          out->flush(o);
        }
        return true;
      }
      skipSpace();
      if (p == end) return false;
      const char next = *p++;
      const bool inObject = open[depth - 1] == '{';
      if (next == ',') {
        putChar(',');
        newline();
        skipSpace();
        if (inObject && !member()) return false;
        break;
      }
      if (next != (inObject ? '}' : ']')) return false;
      --depth;
      newline();
      putChar(next);
    }
  }
}

}  // namespace

std::optional<std::string> reindentJSON(std::string_view json, std::string_view indent) {
  std::string text;
  // Re-indenting a compact answer adds a line end, the indentation and a
  // blank per member; half the input size again covers typical answers.
  text.reserve(json.size() + json.size() / 2 + 64);
  if (!writeReindentedJSON(
          json, [&text](std::string_view piece) { text.append(piece); }, indent)) {
    return std::nullopt;
  }
  return text;
}

bool writeReindentedJSON(std::string_view json, const std::function<void(std::string_view)>& write,
                         std::string_view indent) {
  // Checked whole first, so that nothing is written of a document that
  // turns out to be invalid; then re-indented a piece at a time, so the
  // re-indented text never sits in memory as a whole.
  if (!reindent<false>(json, indent, nullptr)) return false;
  pieceBuffer out(write);
  return reindent<true>(json, indent, &out);
}

}  // namespace marvolin
