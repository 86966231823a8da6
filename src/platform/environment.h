#pragma once

#include <string>

namespace marvolin {

// The value of the environment variable `name` as UTF-8; a variable that is
// unset and one that is set but empty both give "".
std::string environmentValue(const char* name);

}  // namespace marvolin
