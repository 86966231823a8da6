#pragma once

#include <string>

namespace marvolin {

// The folder in which programs keep the user's settings, as this system names
// it. Throws Error with the system's message when it names none.
std::string userConfigDir();

// The path separator of this system.
inline constexpr char pathSeparator = '/';

}  // namespace marvolin
