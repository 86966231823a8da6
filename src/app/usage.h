#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/command_table.h"

namespace marvolin {

// What the program is, in the usage text's title and the manual page's name line.
inline constexpr std::string_view programSummary = "CLI voor de Marvolin API v2";
// How it is called.
inline constexpr std::string_view programSynopsis = "marvolin <commando> [subcommando] [flags]";

// A section of the usage text that lists commands, with its heading.
struct sectionHeading {
  usageSection section;
  std::string_view heading;
};

// The command sections in the order the usage text shows them.
std::span<const sectionHeading> commandSections();

// The top-level usage text: the title, the command lines of the command
// table under their section headings, the global options and examples.
const std::string& usageText();

// Writes the usage text to standard output.
void usage();

}  // namespace marvolin
