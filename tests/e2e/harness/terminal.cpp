/*
 * Runs the program under test on a new pseudo-terminal, types scripted input once a prompt
 * appears, and collects what it shows. The parent opens the master side and keeps its own
 * descriptor to the slave. It builds argv and envp from the test world and then forks; the child
 * becomes session leader, takes the slave as its controlling terminal and execs. A single poll
 * loop then drains the master and the stdout pipe, types once `waitFor` shows, and drops the
 * parent's slave descriptor so that master reads can end after the program closes its side.
 */
#include "harness/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace marvolin::test {
namespace {

// Appends the text of the current errno, so it must be called straight after the failing call,
// before anything else can change errno.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The descriptor becomes -1, so the loop below may close the slave both after typing and at the
// end of output without a second close.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

TerminalRun runOnTerminal(const TestWorld& world, const std::vector<std::string>& args,
                          const std::string& waitFor, const std::string& typing,
                          StandardOutput output, const std::filesystem::path& program) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) fail("posix_openpt");
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0) fail("grantpt");
  const std::string slaveName = ::ptsname(master);
  // The test keeps the terminal open until the program surely has it, so
  // that reading never sees a terminal that nobody holds.
  int slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) fail("open " + slaveName);
  termios mode;
  if (::tcgetattr(slave, &mode) != 0) fail("tcgetattr");
  // Echo, canonical line editing and signal keys are switched on so that typed bytes show on the
  // screen, a line feed ends a line and "\x03" raises SIGINT.
  mode.c_lflag |= ECHO | ICANON | ISIG;
  ::tcsetattr(slave, TCSANOW, &mode);

  int outPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) fail("pipe");

  // Everything the child needs is built before fork: after it, only calls
  // that are safe in a child of a threaded process.
  std::vector<std::string> argStrings = startingWords(program);
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : world.env()) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : envStrings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string workDir = world.workDir().string();

  const pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    ::setsid();
    const int tty = ::open(slaveName.c_str(), O_RDWR);
    if (tty < 0) ::_exit(126);
    ::ioctl(tty, TIOCSCTTY, 0);
    ::dup2(tty, STDIN_FILENO);
    ::dup2(tty, STDERR_FILENO);
    // Left out, the pipe closes when the program starts: the test then reads
    // the terminal alone.
    ::dup2(output == StandardOutput::Terminal ? tty : outPipe[1], STDOUT_FILENO);
    // Dispositions and the signal mask are inherited across fork and exec, so any the test process
    // changed would otherwise reach the program.
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::chdir(workDir.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  int out = outPipe[0];

  TerminalRun result;
  bool terminalOpen = true;
  // Runs until the terminal has hung up and stdout has reached its end; a finished stream is left
  // out of poll through a negative descriptor.
  while (terminalOpen || out >= 0) {
    pollfd fds[2] = {{terminalOpen ? master : -1, POLLIN, 0}, {out, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    char buffer[4096];
    if (terminalOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) {
        result.screen.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        terminalOpen = false;  // EIO: nobody holds the terminal any more
      }
      // The whole screen so far is searched, so a prompt split across two reads is still found;
      // `typed` makes sure the input is typed only once.
      if (!result.typed && result.screen.find(waitFor) != std::string::npos) {
        result.typed = true;
        std::string_view pending = typing;
        while (!pending.empty()) {
          const ssize_t written = ::write(master, pending.data(), pending.size());
          if (written < 0 && errno != EINTR) fail("write to terminal");
          if (written > 0) pending.remove_prefix(static_cast<std::size_t>(written));
        }
        closeFd(slave);
      }
    }
    if (out >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t n = ::read(out, buffer, sizeof buffer);
      if (n > 0) {
        result.out.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        closeFd(out);
        closeFd(slave);  // the program has ended: let the terminal read to its end
      }
    }
  }

  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) fail("waitpid");
  }
  // A program ended by SIGINT (2) gives 130, as a shell reports it.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  termios after;
  if (::tcgetattr(master, &after) != 0) fail("tcgetattr");
  result.echoAfter = (after.c_lflag & ECHO) != 0;
  ::close(master);
  return result;
}

}  // namespace marvolin::test
