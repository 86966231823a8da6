#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files.h"

namespace marvolin {
namespace {

using clock = std::chrono::steady_clock;

// How a program that ended with `status` (from waitpid) ended.
briefRun endedWith(int status) {
  if (WIFSIGNALED(status)) return {briefRun::end::killed, WTERMSIG(status), {}};
  return {briefRun::end::exited, WEXITSTATUS(status), {}};
}

// Ends a program that ran too long and waits for it.
briefRun killedAtTheLimit(pid_t pid, std::string output) {
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return {briefRun::end::timedOut, 0, std::move(output)};
}

}  // namespace

briefRun runBriefly(const std::string& program, const std::vector<std::string>& args,
                    std::chrono::milliseconds limit, std::size_t maxOutput) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {briefRun::end::notStarted, errno, {}};
  fileHandle reading(pipeEnds[0]);
  fileHandle writing(pipeEnds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writing.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  char* noEnvironment[] = {nullptr};

  pid_t pid = 0;
  const int problem =
      ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), noEnvironment);
  posix_spawn_file_actions_destroy(&actions);
  writing.close();
  if (problem != 0) return {briefRun::end::notStarted, problem, {}};

  // Reads its output until it closes it or the time is up.
  std::string output;
  const clock::time_point deadline = clock::now() + limit;
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) return killedAtTheLimit(pid, std::move(output));
    pollfd wait{reading.get(), POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    const ssize_t n = ::read(reading.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const auto room = maxOutput - std::min(maxOutput, output.size());
    output.append(buffer, std::min(room, static_cast<std::size_t>(n)));
  }

  // The output is closed: the program ends now, or is ended at the limit.
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      briefRun run = endedWith(status);
      run.output = std::move(output);
      return run;
    }
    if (done < 0 && errno != EINTR) return {briefRun::end::notStarted, errno, std::move(output)};
    if (clock::now() >= deadline) return killedAtTheLimit(pid, std::move(output));
    ::usleep(10000);
  }
}

}  // namespace marvolin
