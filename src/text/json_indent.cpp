#include "text/json_indent.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace marvolin {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The position of the first byte at or after `pos` that ends a plain run inside
// a string: '"', '\\' or a control byte below 0x20; `end` when there is none.
// Sixteen bytes are tested at a time where the processor has SSE2 (every
// x86-64 does), else eight with word arithmetic; the tests are exact about
// which bytes are such a byte.
std::size_t findStringStop(const char* text, std::size_t pos, std::size_t end) {
#if defined(__SSE2__)
  const __m128i quotes = _mm_set1_epi8('"');
  const __m128i backslashes = _mm_set1_epi8('\\');
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  while (end - pos >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos));
    // A byte is at most 0x1F when the unsigned minimum with 0x1F is itself.
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, quotes), _mm_cmpeq_epi8(bytes, backslashes)),
        _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes));
    if (const int mask = _mm_movemask_epi8(hits); mask != 0) {
      return pos + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
    pos += 16;
  }
#else
  constexpr std::uint64_t ones = 0x0101010101010101u;
  constexpr std::uint64_t highs = 0x8080808080808080u;
  constexpr std::uint64_t quotes = ones * '"';
  constexpr std::uint64_t backslashes = ones * '\\';
  constexpr std::uint64_t controls = ones * 0x20;
  while (end - pos >= 8) {
    std::uint64_t word;
    std::memcpy(&word, text + pos, 8);
    const std::uint64_t q = word ^ quotes;
    const std::uint64_t b = word ^ backslashes;
    const std::uint64_t hit = ((q - ones) & ~q) | ((b - ones) & ~b) | ((word - controls) & ~word);
    if ((hit & highs) != 0) break;
    pos += 8;
  }
#endif
  for (; pos < end; ++pos) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c == '"' || c == '\\' || c < 0x20) return pos;
  }
  return end;
}

// Re-indents into `Out`, which takes text with append(std::string_view) and
// append(char): a string, pieces handed on as they fill, or nothing at all
// (to check a document before any of it is written).
template <typename Out>
class Reindenter {
 public:
  Reindenter(std::string_view in, std::string_view indent, Out& out)
      : in_(in), indent_(indent), out_(out) {}

  // Whether `in` is one valid document; all of it has gone to `out` when so.
  bool run() {
    skipSpace();
    if (pos_ == in_.size()) return false;

    for (;;) {
      // A value starts at pos_ (white space before it is already skipped).
      if (pos_ == in_.size()) return false;
      const char c = in_[pos_];
      if (c == '{' || c == '[') {
        if (open_.size() >= static_cast<std::size_t>(maxJSONDepth)) return false;
        const char close = c == '{' ? '}' : ']';
        ++pos_;
        skipSpace();
        if (pos_ < in_.size() && in_[pos_] == close) {
          ++pos_;
          out_.append(c);
          out_.append(close);
        } else {
          out_.append(c);
          open_.push_back(c);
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
        if (open_.empty()) {
          const std::size_t rest = pos_;
          skipSpace();
          if (pos_ != in_.size()) return false;
          out_.append(in_.substr(rest));
          return true;
        }
        skipSpace();
        if (pos_ == in_.size()) return false;
        const char next = in_[pos_++];
        const bool inObject = open_.back() == '{';
        if (next == ',') {
          out_.append(',');
          newline();
          skipSpace();
          if (inObject && !member()) return false;
          break;
        }
        if (next != (inObject ? '}' : ']')) return false;
        open_.pop_back();
        newline();
        out_.append(next);
      }
    }
  }

 private:
  void skipSpace() {
    while (pos_ < in_.size() && isSpace(in_[pos_])) ++pos_;
  }

  // A line end and the indentation of the current depth.
  void newline() {
    const std::size_t length = 1 + open_.size() * indent_.size();
    while (pad_.size() < length) pad_.append(indent_);
    out_.append(std::string_view(pad_.data(), length));
  }

  // A key, the ':' after it and the white space up to the value.
  bool member() {
    if (pos_ == in_.size() || in_[pos_] != '"' || !string()) return false;
    skipSpace();
    if (pos_ == in_.size() || in_[pos_] != ':') return false;
    ++pos_;
    out_.append(std::string_view(": "));
    skipSpace();
    return true;
  }

  bool scalar() {
    switch (in_[pos_]) {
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
  }

  bool literal(std::string_view word) {
    if (in_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    out_.append(word);
    return true;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  bool number() {
    const std::size_t start = pos_;
    const auto digitHere = [&] { return pos_ < in_.size() && isDigit(in_[pos_]); };
    const auto skipDigits = [&] {
      while (digitHere()) ++pos_;
    };
    if (pos_ < in_.size() && in_[pos_] == '-') ++pos_;
    if (!digitHere()) return false;
    if (in_[pos_++] != '0') skipDigits();
    if (pos_ < in_.size() && in_[pos_] == '.') {
      ++pos_;
      if (!digitHere()) return false;
      skipDigits();
    }
    if (pos_ < in_.size() && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < in_.size() && (in_[pos_] == '+' || in_[pos_] == '-')) ++pos_;
      if (!digitHere()) return false;
      skipDigits();
    }
    out_.append(in_.substr(start, pos_ - start));
    return true;
  }

  // A string starting at the '"' at pos_, copied whole once its end is found.
  bool string() {
    const std::size_t start = pos_++;
    for (;;) {
      pos_ = findStringStop(in_.data(), pos_, in_.size());
      if (pos_ == in_.size()) return false;
      const char c = in_[pos_++];
      if (c == '"') break;
      if (c != '\\' || pos_ == in_.size()) return false;
      switch (in_[pos_++]) {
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
          if (in_.size() - pos_ < 4) return false;
          for (int i = 0; i < 4; ++i) {
            if (!isHexDigit(in_[pos_++])) return false;
          }
          break;
        default:
          return false;
      }
    }
    out_.append(in_.substr(start, pos_ - start));
    return true;
  }

  std::string_view in_;
  std::string_view indent_;
  std::size_t pos_ = 0;
  Out& out_;
  std::string pad_ = "\n";  // a line end and as much indentation as used so far
  std::vector<char> open_;  // '{' or '[' for every open non-empty container
};

// Output into one string.
struct intoString {
  std::string text;
  void append(std::string_view piece) { text.append(piece); }
  void append(char c) { text.push_back(c); }
};

// No output: the document is only checked.
struct nowhere {
  void append(std::string_view) {}
  void append(char) {}
};

// Output gathered into pieces of about kPieceBytes for `write`; a piece of
// text longer than that (a long string) goes on without being copied.
class inPieces {
 public:
  static constexpr std::size_t kPieceBytes = 128 * 1024;

  explicit inPieces(const std::function<void(std::string_view)>& write) : write_(write) {
    buffer_.reserve(kPieceBytes);
  }

  void append(std::string_view piece) {
    if (buffer_.size() + piece.size() > kPieceBytes) {
      flush();
      if (piece.size() >= kPieceBytes) return write_(piece);
    }
    buffer_.append(piece);
  }
  void append(char c) {
    if (buffer_.size() == kPieceBytes) flush();
    buffer_.push_back(c);
  }
  void flush() {
    if (!buffer_.empty()) write_(buffer_);
    buffer_.clear();
  }

 private:
  const std::function<void(std::string_view)>& write_;
  std::string buffer_;
};

}  // namespace

std::optional<std::string> reindentJSON(std::string_view json, std::string_view indent) {
  intoString out;
  // Re-indenting a compact answer adds a line end, the indentation and a
  // blank per member; half the input size again covers typical answers.
  out.text.reserve(json.size() + json.size() / 2 + 64);
  if (!Reindenter(json, indent, out).run()) return std::nullopt;
  return std::move(out.text);
}

bool writeReindentedJSON(std::string_view json, const std::function<void(std::string_view)>& write,
                         std::string_view indent) {
  // Checked whole first, so that nothing is written of a document that
  // turns out to be invalid; then re-indented a piece at a time, so the
  // re-indented text never sits in memory as a whole.
  nowhere check;
  if (!Reindenter(json, indent, check).run()) return false;
  inPieces out(write);
  Reindenter(json, indent, out).run();
  out.flush();
  return true;
}

}  // namespace marvolin
