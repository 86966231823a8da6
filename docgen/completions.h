#pragma once

#include <string>

#include "reference.h"

namespace marvolin::docgen {

// The shell completion scripts: command words, subcommand words, the options
// of each call ("--name", "-o"), file names after options whose value is a
// file, and after the "@" of options that take data or "@file"; the words an
// option suggests for its value ("--print COLOR"), and those a call suggests
// for its first argument ("api GET").

// For bash: share/bash-completion/completions/marvolin. Defines _marvolin and
// binds it to marvolin; needs nothing from the bash-completion package.
std::string bashCompletion(const programReference& program);

// For zsh: _marvolin in share/zsh/vendor-completions under /usr, in
// share/zsh/site-functions under other prefixes.
std::string zshCompletion(const programReference& program);

// For fish: share/fish/vendor_completions.d/marvolin.fish.
std::string fishCompletion(const programReference& program);

}  // namespace marvolin::docgen
