#pragma once

#include "commands/helpers/arguments.h"

namespace marvolin {

// Handles one command line (the words after the program name) and returns
// the exit status: 0 success, 1 a command error, 2 a usage or option error.
// Prints the error of a failed command ("fout: " and its message), and at
// the end the failure of a write to standard output, which turns status 0
// into 1.
int runMain(words args);

}  // namespace marvolin
