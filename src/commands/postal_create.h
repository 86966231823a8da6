#pragma once

#include <vector>

#include "cli/flags.h"
#include "commands/helpers/arguments.h"

namespace marvolin {

// The subcommands of "postal" that describe a letter by options. Each takes
// the words after its own word.
void postalCreate(words args);     // POST /postal with the documents of --file
void postalCalculate(words args);  // POST /postal/calculate

// The options each of them reads.
std::vector<optionInfo> postalCreateOptions();
std::vector<optionInfo> postalCalculateOptions();

}  // namespace marvolin
