#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>

#include "platform/files.h"

namespace marvolin {
namespace {

using clock = std::chrono::steady_clock;

// The process group of the program runBriefly runs now (the program's own
// number, as it leads a session of its own), for endBriefRunNow; 0 when none.
std::atomic<pid_t> liveGroup{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "read in a signal handler");

// Without a pidfd the program's end is looked for this often.
constexpr int kLookEveryMs = 10;

// How a program that ended with `status` (from waitpid) ended.
briefRun endedWith(int status) {
  if (WIFSIGNALED(status)) return {briefRun::end::killed, WTERMSIG(status), {}};
  return {briefRun::end::exited, WEXITSTATUS(status), {}};
}

// Starts the program in a session of its own (so without the controlling
// terminal) and makes it the live group before any interrupt can come
// between: the signals wait while it starts, the program gets the mask this
// thread had. Returns the system's error number, 0 when it started.
int startStranger(pid_t& pid, const std::string& program, char* const* argv, int output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setsigmask(&attributes, &before);

  char* noEnvironment[] = {nullptr};
  const int problem =
      ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, noEnvironment);
  if (problem == 0) liveGroup.store(pid);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return problem;
}

// Whether the program has ended, leaving it to be collected (its number, and
// so its group's, stays taken until then). Sets `problem` when it cannot be
// waited for.
bool hasEnded(pid_t pid, int& problem) {
  siginfo_t info{};
  for (;;) {
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      return info.si_pid == pid;
    }
    if (errno != EINTR) {
      problem = errno;
      return true;
    }
  }
}

// Reads once from the program's output, which does not block, keeping what
// fits in `maxOutput`. Returns how many bytes came, 0 when the output has
// been closed (or cannot be read) and -1 when nothing is there now.
ssize_t readOnce(int fd, std::string& output, std::size_t maxOutput) {
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : 0;
  const auto room = maxOutput - std::min(maxOutput, output.size());
  output.append(buffer, std::min(room, static_cast<std::size_t>(n)));
  return n;
}

}  // namespace

briefRun runBriefly(const std::string& program, const std::vector<std::string>& args,
                    std::chrono::milliseconds limit, std::size_t maxOutput) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {briefRun::end::notStarted, errno, {}};
  fileHandle reading(pipeEnds[0]);
  fileHandle writing(pipeEnds[1]);
  // Only this end: the program's output stays as programs expect it.
  ::fcntl(reading.get(), F_SETFL, ::fcntl(reading.get(), F_GETFL) | O_NONBLOCK);

  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int problem = startStranger(pid, program, argv.data(), writing.get());
  writing.close();
  if (problem != 0) return {briefRun::end::notStarted, problem, {}};

  // The program's end is waited for, not the end of its output, which
  // anything it started may keep open. Its output is read meanwhile so that
  // it never waits for room in the pipe. A pidfd (Linux 5.3) wakes the wait
  // when it ends; without one it is looked for every few milliseconds.
  fileHandle endSignal(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  std::string output;
  bool outputOpen = true;
  bool timedOut = false;
  int waitProblem = 0;
  const clock::time_point deadline = clock::now() + limit;
  while (!hasEnded(pid, waitProblem)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd watched[] = {{outputOpen ? reading.get() : -1, POLLIN, 0}, {endSignal.get(), POLLIN, 0}};
    const long long wait = std::min<long long>(
        left, endSignal.valid() ? std::numeric_limits<int>::max() : kLookEveryMs);
    if (::poll(watched, 2, static_cast<int>(wait)) > 0 && watched[0].revents != 0) {
      outputOpen = readOnce(reading.get(), output, maxOutput) != 0;
    }
  }
  // What it wrote before it ended is all in the pipe now; what came later
  // (from what it started) up to the limit in size is taken along, without
  // waiting for more.
  if (!timedOut && waitProblem == 0 && outputOpen) {
    while (output.size() < maxOutput && readOnce(reading.get(), output, maxOutput) > 0) {
    }
  }

  // Everything in its group goes, then the program itself is collected.
  ::kill(-pid, SIGKILL);
  liveGroup.store(0);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (waitProblem != 0) return {briefRun::end::notStarted, waitProblem, std::move(output)};
  if (timedOut) return {briefRun::end::timedOut, 0, std::move(output)};
  briefRun run = endedWith(status);
  run.output = std::move(output);
  return run;
}

void endBriefRunNow() noexcept {
  const pid_t group = liveGroup.load();
  if (group > 0) ::kill(-group, SIGKILL);
}

}  // namespace marvolin
