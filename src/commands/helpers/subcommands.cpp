/*
 * Dispatches a command group on its first word: the first subcommand whose word matches runs with
 * the remaining words, and anything else throws.
 */
#include "commands/helpers/subcommands.h"

#include <string>

#include "error.h"

namespace marvolin {

void runSubcommand(const subcommandGroup& group, words args) {
  if (args.empty()) throw Error(std::string(group.usage));
  for (const subcommand& sub : group.subcommands) {
    if (args[0] == sub.word) return sub.run(args.subspan(1));
  }
  if (group.unknown == unknownWord::usage) throw Error(std::string(group.usage));
  throw Error("onbekend " + std::string(group.command) + "-subcommando: " + args[0]);
}

}  // namespace marvolin
