#pragma once

#include <string>

namespace marvolin {

// Whether someone else than the user running the program (or the system's
// administrator) could change what `path` names, symbolic links followed:
// others may write it (mode bit o+w), or it belongs to a user who is neither
// the effective user nor root. False when nothing is at `path`, and when the
// system does not tell (no permission to look): whoever reads it next
// reports that. Always false on Windows, whose settings lie in the user's
// own profile.
bool othersMayChange(const std::string& path);

}  // namespace marvolin
