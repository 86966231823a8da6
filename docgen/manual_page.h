#pragma once

#include <span>
#include <string>
#include <string_view>

#include "reference.h"

namespace marvolin::docgen {

// The manual page marvolin(1), in roff with the man macros and in Dutch like
// the program: every command with its lines of the usage text, the options of
// each call as its option listing gives them (the global ones once), the
// environment, the settings file, the exit statuses and examples. `date`
// goes in the page's footer.
std::string manualPage(const programReference& program, std::string_view date);

// `text` as a roff text line (or lines): backslashes, dashes, a dot or quote
// at the start of a line, and every character beyond ASCII escaped.
std::string roffText(std::string_view text);

// One example of the manual page: a command line and what it does.
struct manualExample {
  std::string_view line;  // starts with "marvolin "
  std::string_view meaning;
};

// The examples of the manual page.
std::span<const manualExample> manualExamples();

}  // namespace marvolin::docgen
