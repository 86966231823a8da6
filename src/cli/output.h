#pragma once

#include <string_view>

#include "cli/flags.h"

namespace marvolin {

// Prints an answer body on standard output: unchanged (plus a final line end
// if missing) with "--json", otherwise re-indented as JSON with two spaces per
// level; a body that is not one JSON value is printed unchanged plus "\n".
// When standard output is a terminal, a body that is not one JSON value is
// printed in its shown form (shownText) plus "\n" instead, with "--json" too.
// Never fails; write failures are ignored.
void output(const globalOpts& opts, std::string_view body);

}  // namespace marvolin
