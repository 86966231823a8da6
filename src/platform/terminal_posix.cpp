/*
 * Hides typed input on a POSIX terminal: hiddenInput clears the echo flags of standard input and
 * keeps the earlier mode in file-level state, which restore(), the destructor and
 * restoreTerminalMode put back. modeSaved is set before echo changes and cleared by restore(), so
 * restoreTerminalMode acts only while a hiddenInput has the mode saved. readInputLine reads in
 * 4096-byte chunks up to the first line feed, waiting with poll when standard input does not
 * block.
 */
#include "platform/terminal.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "error.h"

namespace marvolin {
namespace {

// The mode to put back; read by a signal handler, so plain data only.
termios savedMode;
// A volatile sig_atomic_t because restoreTerminalMode may read it from a signal handler.
volatile sig_atomic_t modeSaved = 0;

}  // namespace

// Leaves modeSaved set, so a later restore() still runs.
void restoreTerminalMode() noexcept {
  if (modeSaved) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
}

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

hiddenInput::hiddenInput() {
  if (::isatty(STDIN_FILENO) == 0) return;
  termios mode;
  if (::tcgetattr(STDIN_FILENO, &mode) != 0) return;
  savedMode = mode;
  // Set before echo changes, so an interrupt from here on restores the saved mode.
  modeSaved = 1;

  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
  // TCSANOW keeps what was typed ahead.
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) {
    // tcsetattr failed: modeSaved is cleared and active_ stays false.
    restore();
    return;
  }
  active_ = true;
}

hiddenInput::~hiddenInput() { restore(); }

void hiddenInput::restore() {
  if (!modeSaved) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
  modeSaved = 0;
}

std::string readInputLine() {
  std::string line;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A non-blocking input: wait until there is something to read.
        pollfd ready{STDIN_FILENO, POLLIN, 0};
        // A timeout of -1 waits without limit; if poll fails for any reason but EINTR, its errno
        // is reported below.
        if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      }
      // An error is thrown only when nothing was read; a partial line is returned instead.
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
      line.append(buffer, static_cast<std::size_t>(end - buffer + 1));
      return line;
    }
    line.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace marvolin
