/*
 * Starts child processes with posix_spawn. runProcess pumps stdin, stdout and stderr through pipes
 * with poll until all three close, then reaps the child with wait4 for its status and peak memory.
 * Program paths come from environment variables or build constants, and startingWords puts a
 * launcher before them when one is set. runProcess can also put setpriv and prlimit in front.
 * BackgroundRun spawns with its streams on /dev/null. OrphanCollector makes this process a
 * subreaper while it lives, so that orphaned descendants can be waited for.
 */
#include "harness/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace marvolin::test {
namespace {

[[noreturn]] void fail(const std::string& what) {
  // errno is read when the message is built. The spawn callers first copy posix_spawn's returned
  // error into errno.
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    // O_CLOEXEC keeps each end out of the child. A dup2 file action onto 0, 1 or 2 gives a copy
    // without the flag, so only those ends reach it.
    if (::pipe2(fds, O_CLOEXEC) != 0) fail("pipe");
    read = fds[0];
    write = fds[1];
  }
};

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  // Setting -1 makes a repeated close harmless and lets the poll loop see which streams are done.
  fd = -1;
}

// The words and environment of a child in the form posix_spawn takes; the
// pointers point into the strings kept here.
struct childWords {
  std::vector<std::string> strings;
  std::vector<char*> pointers;

  explicit childWords(std::vector<std::string> words) : strings(std::move(words)) {
    // The pointers are taken once strings is complete and never grows again. The final nullptr
    // ends the array as the exec family requires.
    for (std::string& word : strings) pointers.push_back(word.data());
    pointers.push_back(nullptr);
  }
};

childWords environmentOf(const std::map<std::string, std::string>& env) {
  std::vector<std::string> entries;
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  return childWords(std::move(entries));
}

int statusOf(int wstatus) {
  // For example, exit(3) gives 3, and SIGKILL, signal 9, gives 137.
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// Waits for the child to end; its peak memory goes to `peakKilobytes` when given.
int waitFor(pid_t pid, long* peakKilobytes = nullptr) {
  int wstatus = 0;
  struct rusage usage {};
  // A signal arriving during the wait only restarts it.
  while (::wait4(pid, &wstatus, 0, &usage) < 0) {
    if (errno != EINTR) fail("wait4");
  }
  // On Linux, ru_maxrss is already in kilobytes.
  if (peakKilobytes != nullptr) *peakKilobytes = usage.ru_maxrss;
  return statusOf(wstatus);
}

}  // namespace

BackgroundRun::BackgroundRun(const std::filesystem::path& program,
                             const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env,
                             const std::filesystem::path& workDir) {
  std::vector<std::string> words = startingWords(program);
  words.insert(words.end(), args.begin(), args.end());
  // The executable is copied before words moves into argv.
  const std::string executable = words.front();
  childWords argv(std::move(words));
  childWords envp = environmentOf(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The child changes folder before exec; the test's own folder stays.
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  pid_t pid;
  const int spawned = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.pointers.data(),
                                  envp.pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    errno = spawned;
    fail("spawn " + program.string());
  }
  pid_ = pid;
}

BackgroundRun::~BackgroundRun() {
  // stop and wait set pid_ to -1, so only a process not yet reaped is killed here.
  if (pid_ > 0) stop(SIGKILL);
}

int BackgroundRun::stop(int signalNumber) {
  ::kill(pid_, signalNumber);
  return wait();
}

int BackgroundRun::wait() {
  const int status = waitFor(pid_);
  pid_ = -1;
  return status;
}

OrphanCollector::OrphanCollector() {
  // From here on, orphaned descendants are reparented to this process, and wait4 can reap them.
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) fail("prctl PR_SET_CHILD_SUBREAPER");
}

OrphanCollector::~OrphanCollector() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }

int OrphanCollector::wait(int pid) const { return waitFor(pid); }

namespace {

std::string testVariable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The file that the variable `name` names, else this build's `built`.
std::filesystem::path chosenOr(const char* name, const char* built) {
  const std::string chosen = testVariable(name);
  return chosen.empty() ? std::filesystem::path(built) : std::filesystem::path(chosen);
}

}  // namespace

std::filesystem::path programUnderTest() {
  return chosenOr("MARVOLIN_TEST_PROGRAM", MARVOLIN_BINARY);
}

std::filesystem::path signedProgramUnderTest() {
  return chosenOr("MARVOLIN_TEST_SIGNED_PROGRAM", MARVOLIN_SIGNED_BINARY);
}

std::filesystem::path releaseTestKeyFile() {
  return chosenOr("MARVOLIN_TEST_RELEASE_KEY", RELEASE_TEST_KEY);
}

std::filesystem::path fakeReleaseProgram() {
  return chosenOr("MARVOLIN_TEST_FAKE_RELEASE", FAKE_RELEASE_BINARY);
}

bool underLauncher() { return !testVariable("MARVOLIN_TEST_LAUNCHER").empty(); }

std::string shownPath(const std::filesystem::path& path) {
  std::string shown = path.string();
  // For example, /tmp/a/settings.json becomes \tmp\a\settings.json under a launcher.
  if (underLauncher()) std::replace(shown.begin(), shown.end(), '/', '\\');
  return shown;
}

std::vector<std::string> startingWords(const std::filesystem::path& program) {
  // A launcher is only put in front of Windows programs; helper tools run directly.
  if (underLauncher() && (program == programUnderTest() || program.extension() == ".exe")) {
    return {testVariable("MARVOLIN_TEST_LAUNCHER"), program.string()};
  }
  return {program.string()};
}

RunResult runProcess(const std::filesystem::path& program, const RunOptions& options) {
  // A child that exits before reading its input must not kill the test with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);

  // All three pipes are made every time. The ends that a run does not use are closed after the
  // spawn.
  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.input) {
    posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (options.stdoutFile) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.stdoutFile->c_str(),
                                     O_WRONLY | O_APPEND | O_CREAT, 0644);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
  }
  // The flag belongs to the pipe's writing end, which the child shares.
  if (options.nonBlockingStdout) ::fcntl(out.write, F_SETFL, O_NONBLOCK);
  if (options.nonBlockingStdin) ::fcntl(in.read, F_SETFL, O_NONBLOCK);
  posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
  if (!options.workDir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());
  }

  std::vector<std::string> words;
  if (options.unprivileged) {
    // The prefixes nest in this order: setpriv, then prlimit, then any launcher, then the program.
    // Each tool runs the rest of the words as its command.
    words = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  if (options.addressSpace) {
    words.insert(words.end(),
                 {"/usr/bin/prlimit", "--as=" + std::to_string(*options.addressSpace), "--"});
  }
  for (std::string& word : startingWords(program)) words.push_back(std::move(word));
  words.insert(words.end(), options.args.begin(), options.args.end());
  const std::string executable = words.front();
  childWords argv(std::move(words));
  childWords envp = environmentOf(options.env);

  // A child inherits the limit of open files: ours is lowered for the spawn
  // only and set back at once.
  struct rlimit saved {};
  if (options.openFiles) {
    if (::getrlimit(RLIMIT_NOFILE, &saved) != 0) fail("getrlimit");
    struct rlimit lowered = saved;
    lowered.rlim_cur = *options.openFiles;
    if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) fail("setrlimit");
  }
  pid_t pid;
  const int spawned = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.pointers.data(),
                                  envp.pointers.data());
  // The limit is set back right after the spawn, whether or not the spawn succeeded.
  if (options.openFiles && ::setrlimit(RLIMIT_NOFILE, &saved) != 0) fail("setrlimit");
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends, so that reads see end of file once the child and its
  // descendants have closed theirs.
  closeFd(in.read);
  closeFd(out.write);
  // With brokenStdout, closing the only read end makes the child's writes fail with EPIPE. With
  // stdoutFile, the pipe goes unused.
  if (options.brokenStdout || options.stdoutFile) closeFd(out.read);
  closeFd(err.write);
  if (spawned != 0) {
    errno = spawned;
    fail("spawn " + program.string());
  }

  RunResult result;
  std::string_view pending = options.input ? std::string_view(*options.input) : "";
  // Empty input closes stdin at once, so the child reads end of file right away.
  if (pending.empty()) closeFd(in.write);
  // Non-blocking writes keep a large input from stalling the loop while the child's output fills
  // its pipes.
  if (in.write >= 0) ::fcntl(in.write, F_SETFL, O_NONBLOCK);
  // Late input finds the child already waiting for it.
  if (options.lateInput) ::usleep(200000);

  // Closed descriptors are -1, which poll ignores. The loop ends when all three are closed.
  while (out.read >= 0 || err.read >= 0 || in.write >= 0) {
    pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in.write, POLLOUT, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    char buffer[65536];
    for (auto [pfd, fd, sink] : {std::tuple{&fds[0], &out.read, &result.out},
                                 std::tuple{&fds[1], &err.read, &result.err}}) {
      if (*fd >= 0 && (pfd->revents & (POLLIN | POLLHUP | POLLERR))) {
        // A slow reader takes a little at a time, so that the pipe fills up.
        const bool slow = options.slowReader && fd == &out.read;
        if (slow) ::usleep(2000);
        const ssize_t n = ::read(*fd, buffer, slow ? 1024 : sizeof buffer);
        if (n > 0) {
          sink->append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          closeFd(*fd);
        }
      }
    }
    if (in.write >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      // A write may take only part of the input; the rest stays in pending for the next POLLOUT.
      const ssize_t n = ::write(in.write, pending.data(), pending.size());
      if (n > 0) pending.remove_prefix(static_cast<size_t>(n));
      if (pending.empty() || (n < 0 && errno != EAGAIN && errno != EINTR)) closeFd(in.write);
    }
  }

  // The pipes all closed before this wait, so the child has closed its ends too and usually has
  // exited.
  result.status = waitFor(pid, &result.peakKilobytes);
  return result;
}

}  // namespace marvolin::test
