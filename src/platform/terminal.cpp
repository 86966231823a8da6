/*
 * Switches off echo on a terminal standard input for the life of a hiddenInput, and puts the saved
 * mode back on restore(), on destruction, or from a handler for interrupt, quit, hangup and
 * terminate signals. The handler restores the mode, resets the signal to its default action and
 * raises it again, so the process still ends as the signal would end it. The constructor saves the
 * mode and the earlier signal actions in file-level state before changing anything, and restore()
 * puts both back. readInputLine reads standard input in 4096-byte chunks up to a line feed.
 */
#include "platform/terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "error.h"

namespace marvolin {
namespace {

constexpr int restoringSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};
constexpr int signalCount = sizeof restoringSignals / sizeof restoringSignals[0];

// The mode to put back; read by the signal handler, so plain data only.
termios savedMode;
// A volatile sig_atomic_t, so the handler reads a whole value; it is set only while savedMode
// holds a mode to put back.
volatile sig_atomic_t modeSaved = 0;
struct sigaction previousActions[signalCount];

// The default action is set before raise(), so the raised signal ends the process instead of
// calling this handler again.
extern "C" void restoreAndRaise(int signalNumber) {
  if (modeSaved) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);  // delivered with the usual effect once this handler returns
}

}  // namespace

hiddenInput::hiddenInput() {
  if (::isatty(STDIN_FILENO) == 0) return;
  termios mode;
  if (::tcgetattr(STDIN_FILENO, &mode) != 0) return;
  // Saved before any handler is installed, so a signal that arrives next already finds a mode to
  // restore.
  savedMode = mode;
  modeSaved = 1;

  struct sigaction action {};
  action.sa_handler = restoreAndRaise;
  sigemptyset(&action.sa_mask);
  // Each earlier action is recorded, ignored ones too, so restore() can put every one of the four
  // back.
  for (int i = 0; i < signalCount; ++i) {
    ::sigaction(restoringSignals[i], nullptr, &previousActions[i]);
    // A signal the caller chose to ignore stays ignored.
    if (previousActions[i].sa_handler != SIG_IGN) {
      ::sigaction(restoringSignals[i], &action, nullptr);
    }
  }

  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
  // TCSANOW keeps what was typed ahead.
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) {
    // Clears modeSaved and reinstates the earlier signal actions, leaving active_ false.
    restore();
    return;
  }
  active_ = true;
}

hiddenInput::~hiddenInput() { restore(); }

void hiddenInput::restore() {
  // Because modeSaved is cleared below, the destructor after an explicit restore() changes
  // nothing.
  if (!modeSaved) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
  modeSaved = 0;
  for (int i = 0; i < signalCount; ++i)
    ::sigaction(restoringSignals[i], &previousActions[i], nullptr);
}

std::string readInputLine() {
  std::string line;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0) {
      // A signal cut the read short; the read is tried again.
      if (errno == EINTR) continue;
      if (line.empty()) throw Error(std::string("read /dev/stdin: ") + std::strerror(errno));
      return line;
    }
    if (n == 0) {
      if (line.empty()) throw Error("EOF");
      return line;
    }
    const auto* end =
        static_cast<const char*>(std::memchr(buffer, '\n', static_cast<std::size_t>(n)));
    if (end != nullptr) {
      // For a chunk "abc\nxyz", end - buffer is 3, so the four bytes "abc\n" are appended.
      line.append(buffer, static_cast<std::size_t>(end - buffer + 1));
      return line;
    }
    line.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace marvolin
