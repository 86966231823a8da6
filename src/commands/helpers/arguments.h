#pragma once

#include <span>
#include <string>
#include <string_view>

namespace marvolin {

// The words after a command word (or after a subcommand word).
using words = std::span<const std::string>;

// The words for a command's option parser after the `count` values it takes
// by place. A help word in one of those places ("postal cancel --help") is
// a request for help, never a value: it alone is handed to the parser, which
// answers it with the command's listing; so nothing is sent. Otherwise
// throws Error(usageMessage) when there are fewer than `count` words.
words optionWords(words args, std::size_t count, std::string_view usageMessage);

// Whether one of the first `count` words is a help word (isHelpWord).
bool asksForHelp(words args, std::size_t count);

// A data argument: "@path" stands for the bytes of that file (a lone "@" for
// the empty path), anything else for itself. A pipe or device is read up to
// a bound (readWholeFile).
std::string readData(std::string_view argument);

// The default name of a downloaded file, built from an identifier typed by
// the user: every "/" and "\" becomes "_", so the file always lands in the
// working folder. `identifier` + `suffix`.
std::string downloadName(std::string_view identifier, std::string_view suffix);

}  // namespace marvolin
