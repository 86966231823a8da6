#pragma once

#include <span>
#include <string_view>

#include "cli/flags.h"
#include "commands/helpers/arguments.h"
#include "commands/helpers/subcommands.h"

namespace marvolin {

// How a command runs and what it accepts after its word: subcommand words
// (each with the options it reads), or options of its own and the words its
// first argument is usually one of. `run` takes the words after the command
// word, prints its result and throws Error on failure. The command table
// binds these to their words; the shell completions and the manual page are
// made from the same data.
struct commandDefinition {
  void (*run)(words args);
  std::span<const subcommand> subcommands = {};  // empty: no subcommand words
  optionList options = nullptr;                  // for a command without subcommands
  // For a command without subcommands: what the completions offer as its
  // first argument ("api GET"); empty: nothing.
  std::span<const std::string_view> firstArgument = {};
};

// Settings: storing and trying the API key, showing and changing settings.
extern const commandDefinition authCommand;
extern const commandDefinition configCommand;

// Mailboxes and envelope designs.
extern const commandDefinition mailboxesCommand;
extern const commandDefinition mailboxCommand;
extern const commandDefinition envelopesCommand;
extern const commandDefinition envelopeCommand;

// Letters.
extern const commandDefinition postalCommand;
extern const commandDefinition postalsCommand;

// Catalogue.
extern const commandDefinition productsCommand;
extern const commandDefinition productCommand;
extern const commandDefinition tagsCommand;
extern const commandDefinition tagCommand;
extern const commandDefinition paperTypesCommand;

// Address validation, track and trace, fulfillment, raw API calls.
extern const commandDefinition addressCommand;
extern const commandDefinition trackCommand;
extern const commandDefinition fulfillmentCommand;
extern const commandDefinition apiCommand;

// The program itself: updating it, and its version line.
extern const commandDefinition updateCommand;
extern const commandDefinition versionCommand;

}  // namespace marvolin
