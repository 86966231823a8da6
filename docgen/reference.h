#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_table.h"
#include "cli/flags.h"

namespace marvolin::docgen {

// One way to call a command: its word, the subcommand word (if any), the
// options it then reads, and the words its first argument is usually one of.
struct commandCall {
  std::string_view subcommand;      // empty for a command without subcommands
  std::vector<optionInfo> options;  // sorted by name; empty when it reads none
  bool global = false;              // whether they include the global options
  // What the completions offer as the first word after the call's words;
  // empty: nothing.
  std::span<const std::string_view> firstArgument = {};
};

// One row of the command table with the calls it offers: one per subcommand,
// or one for the command itself.
struct commandEntry {
  const commandRow* row;
  std::vector<commandCall> calls;

  bool hasSubcommands() const { return !row->definition.subcommands.empty(); }
  // "postal", "papertypes": the first of the row's words that is no option
  // (the version row is called "version", not "-v").
  std::string_view mainWord() const;
};

// What the shell completions and the manual page are made of: the command
// table, each command's options as its own declarations give them, and the
// build's switches.
struct programReference {
  std::vector<commandEntry> commands;
  std::vector<optionInfo> globalOptions;  // sorted by name
  bool selfUpdate = true;                 // whether update and self-update work in this build
  std::string version;
};

// The reference of this build of the program.
programReference describeProgram();

// Every word that may follow "marvolin": the words of the command table and
// the words that print the usage text.
std::vector<std::string_view> firstWords(const programReference& program);

// How an option is best typed: "--name", or "-o" for a one-letter name.
std::string optionWord(const optionInfo& option);

// The options of `call` that are not global ones.
std::vector<optionInfo> ownOptions(const programReference& program, const commandCall& call);

// "postal create", "mailboxes": the words of a call.
std::string callWords(const commandEntry& command, const commandCall& call);

}  // namespace marvolin::docgen
