/*
 * These helpers split a command's words into placed values and option words, read "@path" data
 * arguments and build download file names. optionWords relies on asksForHelp, so a help word in a
 * placed slot reaches the parser alone.
 */
#include "commands/helpers/arguments.h"

#include <algorithm>

#include "cli/flags.h"
#include "commands/helpers/whole_file.h"
#include "error.h"
#include "platform/files.h"

namespace marvolin {

bool asksForHelp(words args, std::size_t count) {
  // Clamping to args.size() lets `count` exceed the number of words.
  const words placed = args.first(std::min(count, args.size()));
  return std::any_of(placed.begin(), placed.end(),
                     [](const std::string& w) { return isHelpWord(w); });
}

words optionWords(words args, std::size_t count, std::string_view usageMessage) {
  if (asksForHelp(args, count)) {
    // The word is static, so the returned span stays valid after return.
    static const std::string help = "--help";
    return words(&help, 1);
  }
  if (args.size() < count) throw Error(std::string(usageMessage));
  return args.subspan(count);
}

std::string readData(std::string_view argument) {
  if (!argument.starts_with('@')) return std::string(argument);
  const std::string path(argument.substr(1));
  return readWholeFile(openForReading(path), path);
}

std::string downloadName(std::string_view identifier, std::string_view suffix) {
  std::string name(identifier);
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '_';
  }
  return name + std::string(suffix);
}

}  // namespace marvolin
