#pragma once

#include <string_view>

namespace marvolin {

// Values fixed when the program is built (CMake cache variables).
extern const std::string_view version;         // "v0.1.0"; "dev" for a build without a release
extern const std::string_view defaultBaseURL;  // API base URL used when nothing else gives one
extern const std::string_view downloadSite;    // where the self-update reads its release feed

}  // namespace marvolin
