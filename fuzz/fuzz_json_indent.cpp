// reindentJSON over any text, held to the reference decoder and to the
// program's own reader (jsonReader): it accepts exactly one valid JSON value with
// white space around it (bytes of 0x80 and above inside strings unchecked,
// so invalid UTF-8 and lone surrogate escapes pass, as do numbers too large
// for a double), never nesting deeper than maxJSONDepth. What it gives keeps
// every token byte for byte and in order, starts with the value, ends with
// the white space that followed the value, and is its own re-indentation.
// Inputs that may nest deeply are re-indented without indentation: the output
// grows with the square of the depth otherwise, and would only slow the
// fuzzer down.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_indent.h"
#include "json/json_reader.h"
#include "json_reference.h"

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isStructural(char c) {
  return c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':';
}

// The tokens of a JSON text: punctuation, strings with their quotes and
// escapes, and runs of other bytes (numbers and literals).
std::vector<std::string_view> tokens(std::string_view s) {
  std::vector<std::string_view> found;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t start = pos;
    if (isSpace(s[pos])) {
      ++pos;
      continue;
    }
    if (isStructural(s[pos])) {
      ++pos;
    } else if (s[pos] == '"') {
      for (++pos; pos < s.size() && s[pos] != '"'; ++pos) {
        if (s[pos] == '\\') ++pos;
      }
      pos = std::min(pos + 1, s.size());
    } else {
      while (pos < s.size() && !isSpace(s[pos]) && !isStructural(s[pos]) && s[pos] != '"') ++pos;
    }
    found.push_back(s.substr(start, pos - start));
  }
  return found;
}

// The white space at the end of `s`.
std::string_view trailingSpace(std::string_view s) {
  std::size_t start = s.size();
  while (start > 0 && isSpace(s[start - 1])) --start;
  return s.substr(start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto openers =
      std::count(text.begin(), text.end(), '[') + std::count(text.begin(), text.end(), '{');
  const std::string_view indent = openers > 256 ? "" : "  ";
  const std::optional<std::string> indented = marvolin::reindentJSON(text, indent);
  const fuzzcheck::reference ref = fuzzcheck::referenceOf(text, true);
  FUZZ_CHECK(indented.has_value() == (ref.valid && !ref.tooDeep));
  // The re-indenter's own grammar accepts exactly what the program's reader
  // accepts, numbers too large for a double included (they are copied).
  marvolin::jsonReader reader(text, marvolin::hugeNumbers::allowed);
  FUZZ_CHECK(indented.has_value() == (reader.skipValue() && reader.finish()));
  if (!indented) return 0;

  FUZZ_CHECK(tokens(*indented) == tokens(text));
  FUZZ_CHECK(!indented->empty() && !isSpace(indented->front()));
  FUZZ_CHECK(trailingSpace(*indented) == trailingSpace(text));
  FUZZ_CHECK(marvolin::reindentJSON(*indented, indent) == indented);
  return 0;
}
