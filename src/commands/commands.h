#pragma once

#include <span>

#include "cli/flags.h"
#include "commands/arguments.h"
#include "commands/subcommands.h"

namespace marvolin {

// How a command runs and what it accepts after its word: subcommand words
// (each with the options it reads), or options of its own. `run` takes the
// words after the command word, prints its result and throws Error on
// failure. The command table binds these to their words; the shell
// completions and the manual page are made from the same data.
struct commandSpec {
  void (*run)(words args);
  std::span<const subcommand> subcommands = {};  // empty: no subcommand words
  optionList options = nullptr;                  // for a command without subcommands
};

// Settings: storing and trying the API key, showing and changing settings.
extern const commandSpec authCommand;
extern const commandSpec configCommand;

// Mailboxes and envelope designs.
extern const commandSpec mailboxesCommand;
extern const commandSpec mailboxCommand;
extern const commandSpec envelopesCommand;
extern const commandSpec envelopeCommand;

// Letters.
extern const commandSpec postalCommand;
extern const commandSpec postalsCommand;

// Catalogue.
extern const commandSpec productsCommand;
extern const commandSpec productCommand;
extern const commandSpec tagsCommand;
extern const commandSpec tagCommand;
extern const commandSpec paperTypesCommand;

// Address validation, track and trace, fulfillment, raw API calls.
extern const commandSpec addressCommand;
extern const commandSpec trackCommand;
extern const commandSpec fulfillmentCommand;
extern const commandSpec apiCommand;

// The program itself: updating it, and its version line.
extern const commandSpec updateCommand;
extern const commandSpec versionCommand;

}  // namespace marvolin
