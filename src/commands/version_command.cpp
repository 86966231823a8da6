// The version line.
#include <string>

#include "build_info.h"
#include "commands/commands.h"
#include "platform/stdio.h"

namespace marvolin {

// Further words are ignored.
void cmdVersion(words) { writeOut("marvolin " + std::string(version) + "\n"); }

}  // namespace marvolin
