#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace marvolin {

// How a program run by runBriefly ended.
struct briefRun {
  enum class end {
    exited,      // `code` is its exit status
    killed,      // a signal ended it; `code` is the signal's number (not on Windows)
    timedOut,    // it was still running at the limit and was killed
    notStarted,  // `code` is the system's error number (errno)
  };
  end how = end::notStarted;
  int code = 0;
  std::string output;  // the start of its standard output
};

// Runs `program` with `args` as a stranger to this process and its user:
// an empty environment, standard input empty, standard error discarded, in
// a session of its own without a terminal (on Linux; on Windows with a
// console of its own that has no window). Waits at most `limit` for the
// program itself to end, then it is killed; what it started and left
// running cannot hold the run up (by keeping the output open) and is ended
// with it: on Linux its whole process group, on Windows its job. Keeps at
// most `maxOutput` bytes of its standard output: what it wrote before it
// ended.
// On Windows `program` is run as named (no extension is added, nothing is
// searched), with its own path and `args` quoted into one command line.
briefRun runBriefly(const std::string& program, const std::vector<std::string>& args,
                    std::chrono::milliseconds limit, std::size_t maxOutput);

// For the interrupt handler: ends the program that runBriefly runs at the
// moment, with everything it started, at once. Safe in a signal handler and
// on the console's control thread. Does nothing when none runs.
void endBriefRunNow() noexcept;

}  // namespace marvolin
