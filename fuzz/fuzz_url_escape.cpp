// The URL escapes over any bytes; decoding what they give gives the input back:
// - escapePathSegment: only letters, digits, "-_.~$&+:=@" and %XX
//   (upper-case hexadecimal) in the output, each other byte escaped, and
//   decoding the escapes gives the segment;
// - encodeQuery over the pairs of words of the input (split at NUL bytes:
//   key, value, key, value, ...): pairs joined by "&", key and value by "=",
//   only letters, digits, "-_.~", "+" for a space and %XX in them; read back,
//   the pairs come in the order of their keys' bytes and, for one key, of
//   their values;
// - escapeRawPath: nothing in the output that may not stand bare in a
//   request target (controls, space, DEL, bytes from 0x80, and "#<>\^`{|}),
//   every "%" the start of an escape, every byte escaped that had to be and no
//   other; decoding the output gives what decoding the typed path gives.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json_reference.h"
#include "text/raw_path.h"
#include "text/url_escape.h"

namespace {

bool isLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool startsEscape(std::string_view s, std::size_t pos) {
  return s[pos] == '%' && pos + 2 < s.size() && fuzzcheck::hexDigit(s[pos + 1]) >= 0 &&
         fuzzcheck::hexDigit(s[pos + 2]) >= 0;
}

// `text` with every %XX that stands in it (left to right) made its byte, and
// with `plusIsSpace`, "+" a space. Nothing when a "%" starts no escape and
// `strict`.
std::optional<std::string> decoded(std::string_view text, bool plusIsSpace, bool strict) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (startsEscape(text, pos)) {
      out += static_cast<char>(fuzzcheck::hexDigit(text[pos + 1]) * 16 +
                               fuzzcheck::hexDigit(text[pos + 2]));
      pos += 2;
    } else if (text[pos] == '%' && strict) {
      return std::nullopt;
    } else {
      out += plusIsSpace && text[pos] == '+' ? ' ' : text[pos];
    }
  }
  return out;
}

// Whether every byte of `s` is one of `bare` or part of an upper-case %XX.
bool onlyBareOrEscaped(std::string_view s, bool (*bare)(char)) {
  for (std::size_t pos = 0; pos < s.size(); ++pos) {
    if (s[pos] == '%') {
      if (pos + 2 >= s.size() || !isUpperHex(s[pos + 1]) || !isUpperHex(s[pos + 2])) return false;
      pos += 2;
    } else if (!bare(s[pos])) {
      return false;
    }
  }
  return true;
}

bool segmentBare(char c) {
  return isLetterOrDigit(c) || std::string_view("-_.~$&+:=@").find(c) != std::string_view::npos;
}

bool queryBare(char c) {
  return isLetterOrDigit(c) || std::string_view("-_.~+").find(c) != std::string_view::npos;
}

// Bytes that may stand bare in a request target, "%" aside.
bool pathBare(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte > 0x20 && byte < 0x7F &&
         std::string_view("#\"<>\\^`{|}").find(c) == std::string_view::npos;
}

void checkSegment(std::string_view segment) {
  const std::string escaped = marvolin::escapePathSegment(segment);
  FUZZ_CHECK(onlyBareOrEscaped(escaped, segmentBare));
  FUZZ_CHECK(decoded(escaped, false, true) == segment);
  std::size_t bare = 0;
  for (const char c : segment) bare += segmentBare(c) ? 1 : 0;
  FUZZ_CHECK(escaped.size() == bare + 3 * (segment.size() - bare));
}

void checkQuery(const std::vector<std::string>& words) {
  marvolin::queryValues query;
  for (std::size_t i = 0; i + 1 < words.size(); i += 2) query[words[i]].push_back(words[i + 1]);
  // An odd word out is a key without values.
  if (words.size() % 2 == 1) query[words.back()];
  std::vector<std::pair<std::string, std::string>> want;
  for (const auto& [key, values] : query) {
    for (const std::string& value : values) want.emplace_back(key, value);
  }

  const std::string encoded = marvolin::encodeQuery(query);
  std::vector<std::pair<std::string, std::string>> got;
  for (std::size_t start = 0; !encoded.empty() && start <= encoded.size();) {
    const std::size_t end = std::min(encoded.find('&', start), encoded.size());
    const std::string_view pair = std::string_view(encoded).substr(start, end - start);
    const std::size_t eq = pair.find('=');
    FUZZ_CHECK(eq != std::string_view::npos);
    const std::string_view key = pair.substr(0, eq), value = pair.substr(eq + 1);
    FUZZ_CHECK(onlyBareOrEscaped(key, queryBare) && onlyBareOrEscaped(value, queryBare));
    got.emplace_back(*decoded(key, true, true), *decoded(value, true, true));
    start = end + 1;
  }
  FUZZ_CHECK(got == want);
}

void checkRawPath(std::string_view path) {
  const std::string escaped = marvolin::escapeRawPath(path);
  // Escapes the user typed stay, in either letter case.
  for (std::size_t pos = 0; pos < escaped.size(); ++pos) {
    FUZZ_CHECK(pathBare(escaped[pos]) || startsEscape(escaped, pos));
  }
  FUZZ_CHECK(decoded(escaped, false, true) == decoded(path, false, false));
  std::size_t mustEscape = 0;
  for (std::size_t pos = 0; pos < path.size(); ++pos) {
    const bool stray = path[pos] == '%' && !startsEscape(path, pos);
    mustEscape += stray || (path[pos] != '%' && !pathBare(path[pos])) ? 1 : 0;
  }
  FUZZ_CHECK(escaped.size() == path.size() + 2 * mustEscape);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkSegment(input);
  checkRawPath(input);

  std::vector<std::string> words;
  for (std::size_t start = 0; size > 0 && start <= input.size();) {
    const std::size_t end = std::min(input.find('\0', start), input.size());
    words.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  checkQuery(words);
  return 0;
}
