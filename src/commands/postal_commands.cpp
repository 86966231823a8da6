// Placeholder until these commands are built.
#include "commands/commands.h"
#include "error.h"

namespace marvolin {
void cmdPostal(commandArgs) { throw Error("nog niet beschikbaar"); }
void cmdPostals(commandArgs) { throw Error("nog niet beschikbaar"); }
}  // namespace marvolin
