#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marvolin {

// A version string taken apart: the dot-separated numbers it begins with and
// whatever follows them.
struct versionParts {
  std::vector<std::int64_t> numbers;  // runs above 2^63-1 count as 2^63-1
  std::string suffix;                 // without one leading "-"
};

// Splits "v1.2.3-beta" into 1, 2, 3 and "beta". One leading lower-case "v" is
// dropped; a "." not followed by digits ends the numbers and starts the suffix.
versionParts splitVersion(std::string_view text);

// -1 when a is older than b, 0 when they rank equal, 1 when a is newer.
// Numbers compare position by position (a missing one counts as 0); with equal
// numbers a version without suffix ranks above any with one, and suffixes
// compare as byte strings.
int compareVersions(std::string_view a, std::string_view b);

}  // namespace marvolin
