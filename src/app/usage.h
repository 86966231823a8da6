#pragma once

#include <string>

namespace marvolin {

// The top-level usage text: the title, the command lines of the command
// table under their section headings, the global options and examples.
const std::string& usageText();

// Writes the usage text to standard output.
void usage();

}  // namespace marvolin
