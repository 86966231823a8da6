#include "commands/helpers/arguments.h"

#include "commands/helpers/whole_file.h"
#include "error.h"
#include "platform/files.h"

namespace marvolin {

void requireWords(words args, std::size_t count, std::string_view usageMessage) {
  if (args.size() < count) throw Error(std::string(usageMessage));
}

words wordsFrom(words args, std::size_t first) {
  return first < args.size() ? args.subspan(first) : words{};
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
