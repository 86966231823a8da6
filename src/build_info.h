#pragma once

#include <string_view>

namespace marvolin {

// Values fixed when the program is built (CMake cache variables).
extern const std::string_view version;         // "v0.1.0"; "dev" for a build without a release
extern const std::string_view defaultBaseURL;  // API base URL used when nothing else gives one
extern const std::string_view downloadSite;    // where the self-update reads its release feed
// The Ed25519 public key that signs releases (standard base64 of its 32
// bytes); empty when the build pins none and unsigned releases are taken.
extern const std::string_view updatePublicKey;
// Whether this build updates itself; a distribution's build leaves updates to
// its package manager.
extern const bool selfUpdateBuilt;

}  // namespace marvolin
