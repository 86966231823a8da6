// Placeholder until these commands are built.
#include "commands/commands.h"
#include "error.h"

namespace marvolin {
void cmdAddress(commandArgs) { throw Error("nog niet beschikbaar"); }
void cmdTrack(commandArgs) { throw Error("nog niet beschikbaar"); }
void cmdFulfillment(commandArgs) { throw Error("nog niet beschikbaar"); }
void cmdAPI(commandArgs) { throw Error("nog niet beschikbaar"); }
}  // namespace marvolin
