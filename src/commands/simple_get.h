#pragma once

#include <string_view>

#include "commands/arguments.h"

namespace marvolin {

// Fetches one item by its identifier and prints it. `args` holds a
// subcommand word, the identifier and then the options; `name` is the option
// set's name and appears in the usage error; `prefix` begins and ends with "/".
void simpleGet(std::string_view name, words args, std::string_view prefix);

}  // namespace marvolin
