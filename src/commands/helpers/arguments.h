#pragma once

#include <span>
#include <string>
#include <string_view>

namespace marvolin {

// The words after a command word (or after a subcommand word).
using words = std::span<const std::string>;

// Throws Error(usageMessage) unless there are at least `count` words: the
// subcommand word and the positional values a command takes by place.
void requireWords(words args, std::size_t count, std::string_view usageMessage);

// The words from position `first` on (empty when there are fewer).
words wordsFrom(words args, std::size_t first);

// A data argument: "@path" stands for the bytes of that file (a lone "@" for
// the empty path), anything else for itself. A pipe or device is read up to
// a bound (readWholeFile).
std::string readData(std::string_view argument);

// The default name of a downloaded file, built from an identifier typed by
// the user: every "/" and "\" becomes "_", so the file always lands in the
// working folder. `identifier` + `suffix`.
std::string downloadName(std::string_view identifier, std::string_view suffix);

}  // namespace marvolin
