#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marvolin {

// Messages quote at most this many bytes of the input they complain about.
constexpr std::size_t kQuotedInputBytes = 80;

// The first `limit` bytes of `text`, cut back to a UTF-8 character boundary,
// with "…" after them when anything was cut off; `text` itself when it fits.
std::string clipped(std::string_view text, std::size_t limit = kQuotedInputBytes);

// The last `limit` bytes of `text`, started at a UTF-8 character boundary,
// with "…" before them when anything was cut off; `text` itself when it fits.
std::string clippedFront(std::string_view text, std::size_t limit = kQuotedInputBytes);

}  // namespace marvolin
