#pragma once

#include "commands/arguments.h"

namespace marvolin {

// The subcommands of "postal" that describe a letter by options. Each takes
// the words after its own word.
void postalCreate(words args);     // POST /postal with the documents of --file
void postalCalculate(words args);  // POST /postal/calculate

}  // namespace marvolin
