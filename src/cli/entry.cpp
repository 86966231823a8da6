#include "cli/entry.h"

#include <algorithm>

#include "cli/build_info.h"
#include "cli/usage.h"
#include "error.h"
#include "platform/stdio.h"

namespace marvolin {
namespace {

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

const commandEntry* findCommand(std::string_view word) {
  for (const commandEntry& entry : commandTable()) {
    if (std::find(entry.words.begin(), entry.words.end(), word) != entry.words.end()) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace

const std::vector<commandEntry>& commandTable() {
  static const std::vector<commandEntry> table = {};
  return table;
}

int runMain(std::span<const std::string> args) {
  if (args.empty()) {
    usage();
    return 2;
  }
  const std::string& word = args[0];
  if (isOneOf(word, {"-h", "help", "--help"})) {
    usage();
    return 0;
  }
  if (isOneOf(word, {"-v", "version", "--version"})) {
    writeOut("marvolin " + std::string(version) + "\n");
    return 0;
  }
  const commandEntry* command = findCommand(word);
  if (command == nullptr) {
    writeErr("onbekend commando: " + word + "\n\n");
    usage();
    return 2;
  }
  try {
    command->run(args.subspan(1));
  } catch (const ExitRequest& exit) {
    return exit.status;
  } catch (const Error& error) {
    writeErr("fout: " + error.message() + "\n");
    return 1;
  }
  return 0;
}

}  // namespace marvolin
