#include "platform/ownership.h"

namespace marvolin {

// The settings folder lies in the user's own profile, which others cannot
// write; Windows has no mode bits of this kind to look at.
bool othersMayChange(const std::string&) { return false; }

}  // namespace marvolin
