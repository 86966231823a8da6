/*
 * Runs a program under strace twice to make one file-system call fail on purpose. count() traces
 * the chosen calls plus rt_sigaction, splits them at the program's first SIGPIPE handler change,
 * and keeps the loader's per-call counts in beforeStart_ and the later lines in counted_.
 * firstOn() searches counted_ for the first call that touched a path. failing() reruns the program
 * with strace injecting EIO into one occurrence, adding the loader's count so the number counts
 * from the program's start. Both need a prior count() of the same program and options.
 */
#include "harness/call_failures.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace marvolin::test {
namespace {

// canFailCalls() checks that this fixed path exists before anything is traced.
const char* const kStrace = "/usr/bin/strace";

// The line that shows the program's own code running: its first act.
const std::string kStartMark = "rt_sigaction(SIGPIPE,";

// A missing or unreadable trace gives an empty list, which count() then reports as having no start
// mark.
std::vector<std::string> lines(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::vector<std::string> all;
  for (std::string line; std::getline(file, line);) all.push_back(line);
  return all;
}

// The name of the call a line of strace's output shows ("openat" for
// "openat(AT_FDCWD, ...) = 3"); empty for other lines.
std::string callOf(const std::string& line) {
  // An opening parenthesis at position 0 gives no name, so such a line is skipped.
  const std::size_t open = line.find('(');
  if (open == std::string::npos || open == 0) return "";
  // Only lowercase letters, digits and '_' may come before the parenthesis, so lines starting with
  // blanks, signs or capitals give an empty name.
  for (std::size_t i = 0; i < open; ++i) {
    const char c = line[i];
    if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return "";
  }
  return line.substr(0, open);
}

// {"openat", "read"} gives "openat,read", the list form strace's trace= takes.
std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : ",") + word;
  return text;
}

}  // namespace

const std::vector<std::string>& fileSystemCalls() {
  static const std::vector<std::string> calls = {
      "openat", "read",   "write",     "close", "fsync",      "fdatasync", "ftruncate",
      "lseek",  "rename", "renameat2", "link",  "linkat",     "unlink",    "unlinkat",
      "chmod",  "fchmod", "mkdir",     "flock", "newfstatat", "readlink",  "statx"};
  return calls;
}

// A nonzero status, for example when tracing a child is not allowed, counts as unable.
bool canFailCalls() {
  if (!std::filesystem::exists(kStrace)) return false;
  RunOptions options;
  options.args = {"-qq", "-o", "/dev/null", "/bin/true"};
  return runProcess(kStrace, options).status == 0;
}

RunResult callFailures::traced(const std::filesystem::path& program, const RunOptions& options,
                               const std::vector<std::string>& straceWords) const {
  // The copy keeps the environment, folder and input; only the arguments change, to the strace
  // words, "--", the program, then its own arguments.
  RunOptions underTrace = options;
  underTrace.args = straceWords;
  underTrace.args.push_back("--");
  underTrace.args.push_back(program.string());
  underTrace.args.insert(underTrace.args.end(), options.args.begin(), options.args.end());
  return runProcess(kStrace, underTrace);
}

std::map<std::string, int> callFailures::count(const std::filesystem::path& program,
                                               const RunOptions& options,
                                               const std::vector<std::string>& calls,
                                               RunResult& result) {
  const std::filesystem::path trace = folder_ / "calls.trace";
  // -y adds a descriptor's path in angle brackets, which firstOn() matches. rt_sigaction is always
  // traced so the start mark shows up even when `calls` leaves it out.
  result = traced(program, options,
                  {"-qq", "-y", "-o", trace.string(), "-e", "signal=none", "-e",
                   "trace=" + joined(calls) + ",rt_sigaction"});
  std::map<std::string, int> counted;
  beforeStart_.clear();
  counted_.clear();
  bool started = false;
  // Calls before the mark count toward beforeStart_, after it toward the result. With 5 loader
  // openat calls and 3 later ones, beforeStart_ holds openat=5 and the result openat=3. The mark
  // line itself is never counted.
  for (const std::string& line : lines(trace)) {
    if (!started && line.starts_with(kStartMark)) {
      beforeStart_ = counted;
      counted.clear();
      started = true;
    }
    const std::string call = callOf(line);
    if (call.empty() || call == "rt_sigaction") continue;
    ++counted[call];
    if (started) counted_.push_back(line);
  }
  if (!started) throw std::runtime_error("strace showed no start of the program's own code");
  return counted;
}

// Counts only lines of `call`. A path matches quoted as an argument or in angle brackets as a
// descriptor's file. If the second read after the start is the first on the file, it returns 2.
int callFailures::firstOn(const std::string& call, const std::filesystem::path& path) const {
  int occurrence = 0;
  for (const std::string& line : counted_) {
    if (callOf(line) != call) continue;
    ++occurrence;
    if (line.find("\"" + path.string() + "\"") != std::string::npos ||
        line.find("<" + path.string() + ">") != std::string::npos) {
      return occurrence;
    }
  }
  return 0;
}

failedCallRun callFailures::failing(const std::filesystem::path& program, const RunOptions& options,
                                    const std::string& call, int occurrence) const {
  const std::filesystem::path trace = folder_ / "failing.trace";
  const auto before = beforeStart_.find(call);
  // strace counts from process start, loader included. Occurrence 2 after 5 loader calls gives
  // when=7.
  const int when = occurrence + (before == beforeStart_.end() ? 0 : before->second);
  failedCallRun run;
  run.result =
      traced(program, options,
             {"-qq", "-y", "-o", trace.string(), "-e", "signal=none", "-e", "trace=" + call, "-e",
              "inject=" + call + ":error=EIO:when=" + std::to_string(when)});
  for (const std::string& line : lines(trace)) {
    // No line is marked when the run made fewer calls than asked, and then `call` stays empty.
    if (line.ends_with("(INJECTED)")) run.call = line;
  }
  return run;
}

}  // namespace marvolin::test
