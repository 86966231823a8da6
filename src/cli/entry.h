#pragma once

#include <span>
#include <string>
#include <vector>

namespace marvolin {

// The words after the command word, unchanged.
using commandArgs = std::span<const std::string>;

// A command function: prints its results and throws Error on failure.
using commandFn = void (*)(commandArgs args);

// One row of the command table.
struct commandEntry {
  std::vector<std::string_view> words;  // the command word and its aliases
  commandFn run;
  bool notice;  // whether the update notice may follow a success
};

// The command table.
const std::vector<commandEntry>& commandTable();

// Handles one command line (the words after the program name) and returns
// the exit status: 0 success, 1 a command error, 2 a usage or option error.
int runMain(std::span<const std::string> args);

}  // namespace marvolin
