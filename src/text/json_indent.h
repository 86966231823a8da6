#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marvolin {

// Nesting deeper than this makes a document count as not valid JSON.
inline constexpr int maxJSONDepth = 10000;

// Re-indents one JSON document token by token: every member and element on
// its own line, `indent` per level, "key": value, empty {} and [] kept on one
// line. Keys, strings, numbers and literals are copied byte for byte; white
// space before the value and between tokens is dropped, white space after the
// value is kept. Returns nothing when `json` is not exactly one valid JSON
// value surrounded by optional white space.
std::optional<std::string> reindentJSON(std::string_view json, std::string_view indent = "  ");

}  // namespace marvolin
