#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace marvolin {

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
//
// This is a second reading of the JSON grammar beside jsonReader's, kept for
// speed: it copies tokens as they stand instead of decoding them, checking
// and writing in one pass over the bytes, which makes re-indenting a large
// answer many times faster than reading it with jsonReader and writing it
// again. The two must accept exactly the same texts (jsonReader with
// hugeNumbers::allowed, as numbers are copied, not read): the fuzz target
// fuzz/fuzz_json_indent.cpp holds this one to jsonReader on every input.
std::optional<std::string> reindentJSON(std::string_view json, std::string_view indent = "  ");

// The same re-indented text, handed to `write` in pieces of about 128 KiB
// instead of being built whole. The document is checked first: when it is
// not valid, `write` is never called and the result is false.
bool writeReindentedJSON(std::string_view json, const std::function<void(std::string_view)>& write,
                         std::string_view indent = "  ");

}  // namespace marvolin
