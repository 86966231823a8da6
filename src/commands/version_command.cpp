// The version line.
#include <string>

#include "build_info.h"
#include "commands/commands.h"
#include "platform/stdio.h"

namespace marvolin {

namespace {

// Further words are ignored.
void showVersion(words) { writeOut("marvolin " + std::string(version) + "\n"); }

}  // namespace

const commandDefinition versionCommand{.run = showVersion};

}  // namespace marvolin
