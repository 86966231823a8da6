#pragma once

#include <string>
#include <string_view>

namespace marvolin {

// A path typed by the user (with its query after "?", if any), made fit to
// send as it stands: a space, control characters, DEL, bytes from 0x80 up,
// "#", a "%" not followed by two hexadecimal digits and the characters
// " < > \ ^ ` { | } become %XX (upper-case hexadecimal). Everything else stays
// as typed: existing %XX escapes in either letter case, "[", "]", "?" and
// "." or ".." segments.
std::string escapeRawPath(std::string_view path);

}  // namespace marvolin
