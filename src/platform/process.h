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

// Runs `program` with `args`, an empty environment, standard input empty
// and standard error discarded, and waits at most `limit` for it to end;
// then it is killed. Keeps at most `maxOutput` bytes of its standard output.
// On Windows `program` is run as named (no extension is added, nothing is
// searched), with its own path and `args` quoted into one command line.
briefRun runBriefly(const std::string& program, const std::vector<std::string>& args,
                    std::chrono::milliseconds limit, std::size_t maxOutput);

}  // namespace marvolin
