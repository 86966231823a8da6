// Placeholder until these commands are built.
#include "commands/commands.h"
#include "error.h"

namespace marvolin {
void cmdProducts(commandArgs) { throw Error("nog niet beschikbaar"); }
void cmdProduct(commandArgs) { throw Error("nog niet beschikbaar"); }
void cmdTags(commandArgs) { throw Error("nog niet beschikbaar"); }
void cmdTag(commandArgs) { throw Error("nog niet beschikbaar"); }
void cmdPaperTypes(commandArgs) { throw Error("nog niet beschikbaar"); }
}  // namespace marvolin
