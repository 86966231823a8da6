#pragma once

#include <span>
#include <string_view>

#include "cli/flags.h"
#include "commands/helpers/arguments.h"

namespace marvolin {

// One subcommand of a command group: its word, the function that takes the
// words after that word, and the options that function reads.
struct subcommand {
  std::string_view word;
  void (*run)(words args);
  optionList options = nullptr;
};

// What a group says when the first word names none of its subcommands.
enum class unknownWord {
  named,  // "onbekend <command>-subcommando: <word>"
  usage,  // the group's usage error, as for a missing word
};

// A command made of subcommands ("mailbox get", "mailbox create").
struct subcommandGroup {
  std::string_view command;  // the command word
  std::string_view usage;    // the error when no subcommand word is given
  std::span<const subcommand> subcommands;
  unknownWord unknown = unknownWord::named;
};

// Runs the subcommand that the first of `args` names with the words after
// it. Throws the group's usage error when there is no word, and the error
// that `group.unknown` says for a word that names no subcommand.
void runSubcommand(const subcommandGroup& group, words args);

}  // namespace marvolin
