#pragma once

#include <string>
#include <string_view>

namespace marvolin {

// Conversions between the program's UTF-8 text and the UTF-16 text of the
// Windows wide-character APIs (paths, arguments, environment, console).
// Only built on Windows. Bytes that are not valid UTF-8 (or unpaired
// surrogates) become U+FFFD rather than an error: a path or message with one
// bad byte is still shown, and a path that cannot exist is not found.
std::wstring wideFrom(std::string_view utf8);
std::string utf8From(std::wstring_view wide);

}  // namespace marvolin
