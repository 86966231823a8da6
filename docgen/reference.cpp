/*
 * Builds the reference of this build from the command table and the build's switches, then answers
 * questions about it. For each row, describeProgram makes one call per subcommand, or one for the
 * command itself, each with its options sorted by name and marked global when they hold every
 * global option. The helpers read that reference to list the first words, split a call's own
 * options from the global ones, and spell options and call words.
 */
#include "reference.h"

#include <algorithm>

#include "build_info.h"

namespace marvolin::docgen {
namespace {

// A row without an option list gives no options; sorting by name keeps listings in a fixed order.
std::vector<optionInfo> sortedOptions(optionList list) {
  if (list == nullptr) return {};
  std::vector<optionInfo> options = list();
  std::sort(options.begin(), options.end(),
            [](const optionInfo& a, const optionInfo& b) { return a.name < b.name; });
  return options;
}

bool hasOption(const std::vector<optionInfo>& options, const std::string& name) {
  return std::any_of(options.begin(), options.end(),
                     [&](const optionInfo& option) { return option.name == name; });
}

// Whether `options` holds every global option.
bool readsGlobalOptions(const std::vector<optionInfo>& options,
                        const std::vector<optionInfo>& globals) {
  return std::all_of(globals.begin(), globals.end(),
                     [&](const optionInfo& global) { return hasOption(options, global.name); });
}

}  // namespace

std::string_view commandEntry::mainWord() const {
  for (const std::string_view word : row->names) {
    if (!word.starts_with('-')) return word;
  }
  // When every word of the row starts with '-', the first word stands.
  return row->names.front();
}

programReference describeProgram() {
  programReference program;
  program.globalOptions = sortedOptions(globalOptionsOnly);
  program.selfUpdate = selfUpdateBuilt;
  program.version = std::string(version);
  for (const commandRow& row : commandTable()) {
    commandEntry entry{.row = &row, .calls = {}};
    const auto addCall = [&](std::string_view subcommand, optionList list) {
      commandCall call{.subcommand = subcommand, .options = sortedOptions(list)};
      // A call without options is never global, even in a build without global options, where
      // all_of over none would give true.
      call.global =
          !call.options.empty() && readsGlobalOptions(call.options, program.globalOptions);
      entry.calls.push_back(std::move(call));
    };
    if (row.definition.subcommands.empty()) {
      addCall("", row.definition.options);
      // Only a command without subcommands carries the first-argument words into its single call.
      entry.calls.back().firstArgument = row.definition.firstArgument;
    } else {
      for (const subcommand& sub : row.definition.subcommands) addCall(sub.word, sub.options);
    }
    program.commands.push_back(std::move(entry));
  }
  return program;
}

std::vector<std::string_view> firstWords(const programReference& program) {
  std::vector<std::string_view> words;
  for (const commandEntry& command : program.commands) {
    words.insert(words.end(), command.row->names.begin(), command.row->names.end());
  }
  // The help words follow the table's words; duplicates are kept.
  words.insert(words.end(), helpWords.begin(), helpWords.end());
  return words;
}

std::string optionWord(const optionInfo& option) {
  // A name "o" gives "-o", a name "output" gives "--output".
  return (option.name.size() == 1 ? "-" : "--") + option.name;
}

std::vector<optionInfo> ownOptions(const programReference& program, const commandCall& call) {
  // A call that is not global keeps all its options; a global one drops each option whose name a
  // global option shares.
  if (!call.global) return call.options;
  std::vector<optionInfo> own;
  for (const optionInfo& option : call.options) {
    if (!hasOption(program.globalOptions, option.name)) own.push_back(option);
  }
  return own;
}

std::string callWords(const commandEntry& command, const commandCall& call) {
  std::string words(command.mainWord());
  if (!call.subcommand.empty()) words += " " + std::string(call.subcommand);
  return words;
}

}  // namespace marvolin::docgen
