#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "harness/test_world.h"

namespace marvolin::test {

// Where a run on a pseudo-terminal writes its standard output.
enum class StandardOutput { Pipe, Terminal };

// What a run on a pseudo-terminal left behind.
struct TerminalRun {
  std::string screen;      // everything shown on the terminal: standard error and echo
  std::string out;         // standard output on a pipe; empty when it goes to the terminal
  int status = -1;         // exit status; 128 + signal number when a signal ended it
  bool echoAfter = false;  // whether the terminal echoes typed input after the run
  bool typed = false;      // whether `waitFor` appeared, so that the input was typed
};

// Runs the program of the test world with standard input and standard error on a
// new pseudo-terminal (its controlling terminal, echo on, line editing on) and
// standard output on a pipe, or on the terminal too (where the terminal
// shows each line feed as "\r\n"). Once `waitFor` has appeared on the
// terminal, the bytes `typing` are typed (a line feed ends a line, "\x03" is
// Ctrl-C). Reads until the program has ended and closed the terminal. The
// program is the one under test unless `program` names another (a copy of
// it).
TerminalRun runOnTerminal(const TestWorld& world, const std::vector<std::string>& args,
                          const std::string& waitFor, const std::string& typing,
                          StandardOutput output = StandardOutput::Pipe,
                          const std::filesystem::path& program = programUnderTest());

}  // namespace marvolin::test
