#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "harness/process.h"

namespace marvolin::test {

// The file-system calls that a run can be made to see fail, one at a time:
// opening, reading, writing, flushing, closing, renaming, linking, removing,
// changing modes, making folders, locking, looking at files and links.
const std::vector<std::string>& fileSystemCalls();

// Whether strace runs here and may trace a child (it is installed, and
// tracing is allowed in this container).
bool canFailCalls();

// A run in which one call failed.
struct failedCallRun {
  RunResult result;
  // The call as strace showed it ("write(2, \"fout: ...\", 40) = -1 EIO ...
  // (INJECTED)"); empty when the run made fewer such calls than asked.
  std::string call;
};

// Runs a program under strace, first to count the calls it makes, then with
// one of them failing with EIO (an I/O error), in the manner of the I/O
// error tests of well-tested storage engines. Only calls made once the
// program's own code runs count: the dynamic loader's calls before it fail in
// any program alike. The program's first act, ignoring SIGPIPE, marks where
// its own code begins.
class callFailures {
 public:
  // `folder` takes strace's output.
  explicit callFailures(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Runs `program` with `options` once and counts the calls of each of
  // `calls` it makes after it started; the run's result goes to `result`.
  std::map<std::string, int> count(const std::filesystem::path& program, const RunOptions& options,
                                   const std::vector<std::string>& calls, RunResult& result);

  // Which call of `call` (from 1) in the counted run was the first on the file
  // `path` (named, or through a descriptor of it); 0 when none was.
  int firstOn(const std::string& call, const std::filesystem::path& path) const;

  // Runs `program` with `options` once, the `occurrence`th call (from 1) of
  // `call` after the start failing with EIO. Needs a count() of the same
  // program first.
  failedCallRun failing(const std::filesystem::path& program, const RunOptions& options,
                        const std::string& call, int occurrence) const;

 private:
  RunResult traced(const std::filesystem::path& program, const RunOptions& options,
                   const std::vector<std::string>& straceWords) const;

  std::filesystem::path folder_;
  std::map<std::string, int> beforeStart_;  // calls the loader made, per call
  std::vector<std::string> counted_;        // the counted run's calls after the start
};

}  // namespace marvolin::test
