// Placeholder until these commands are built.
#include "commands/commands.h"
#include "error.h"

namespace marvolin {
void cmdMailboxes(commandArgs) { throw Error("nog niet beschikbaar"); }
void cmdMailbox(commandArgs) { throw Error("nog niet beschikbaar"); }
void cmdEnvelopes(commandArgs) { throw Error("nog niet beschikbaar"); }
void cmdEnvelope(commandArgs) { throw Error("nog niet beschikbaar"); }
}  // namespace marvolin
