#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace marvolin {

// Nesting deeper than this makes a document count as not valid JSON.
inline constexpr int maxJSONDepth = 10000;

// Re-indents one JSON document token by token: every member and element on
// its own line, `indent` per level, "key": value, empty {} and [] kept on one
// line (white space inside them is dropped). Keys, strings, numbers and
// literals are copied byte for byte, escapes included; bytes of 0x80 and above
// inside strings are copied without checking their UTF-8. White space (space,
// tab, CR, LF) before the value and between tokens is dropped, white space
// after the value is kept.
//
// Returns nothing when `json` is not exactly one valid JSON value surrounded
// by optional white space: empty input, two values, truncated text, invalid
// tokens or escapes, raw control bytes inside strings, or nesting deeper than
// maxJSONDepth. Works in one pass without recursion.
std::optional<std::string> reindentJSON(std::string_view json, std::string_view indent = "  ");

// The same re-indented text, handed to `write` in pieces of about 128 KiB
// instead of being built whole. The document is checked first: when it is
// not valid, `write` is never called and the result is false.
bool writeReindentedJSON(std::string_view json, const std::function<void(std::string_view)>& write,
                         std::string_view indent = "  ");

}  // namespace marvolin
