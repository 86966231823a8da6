#pragma once

#include <string>
#include <string_view>

namespace marvolin {

// The top-level usage text (59 lines, each ending in "\n").
const std::string& usageText();

// Writes the usage text to standard output.
void usage();

// The host name of an address such as "https://host:port/path" (no port, no user).
std::string_view hostOf(std::string_view address);

}  // namespace marvolin
