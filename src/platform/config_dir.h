#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "result.h"

namespace marvolin {

// The folder in which programs keep the user's settings, as this system names
// it, or why it names none.
result<std::string> userConfigDir();

// The path separator of this system: the backslash on Windows, which takes
// the slash as well.
#ifdef _WIN32
inline constexpr char pathSeparator = '\\';
#else
inline constexpr char pathSeparator = '/';
#endif

// The parts joined with the separator, cleaned: doubled separators, a
// trailing one and "." segments are left out ("/x/cfg/" + "marvolin" gives
// "/x/cfg/marvolin"). ".." segments stay, as a link may stand before them.
// A leading separator stays; empty parts are skipped. On Windows slashes and
// backslashes both separate, the result has backslashes only, and the two
// that start a network path (before the server's name) stay.
std::string joinPath(std::initializer_list<std::string_view> parts);

}  // namespace marvolin
