#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace marvolin {

// Standard base64: "+" and "/", "=" padding, no line breaks.

// Length of the base64 text of `size` bytes.
constexpr std::size_t base64Length(std::size_t size) { return (size + 2) / 3 * 4; }

// Writes the base64 text of `bytes`, base64Length(bytes.size()) characters,
// to `out`. Large input may be encoded in pieces: as long as every piece but
// the last holds a multiple of 3 bytes, the texts of the pieces put together
// are the text of the whole.
void encodeBase64(std::string_view bytes, char* out);

// The base64 text of `bytes`.
std::string base64(std::string_view bytes);

// The bytes of standard base64 text with its padding and nothing else (no
// line breaks, no blanks); nothing when `text` is not such text.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace marvolin
