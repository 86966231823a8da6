#pragma once

#include <string>

namespace marvolin {

// While it lives, typed input on standard input is not echoed, when standard
// input is a terminal (on Windows a console); otherwise it does nothing. The
// terminal's mode is put back when it ends, and by restoreTerminalMode (which
// cleanUpOnInterrupt calls when an interrupt ends the process meanwhile).
class hiddenInput {
 public:
  hiddenInput();
  ~hiddenInput();
  hiddenInput(const hiddenInput&) = delete;
  hiddenInput& operator=(const hiddenInput&) = delete;

  // Whether echo was switched off (standard input is a terminal).
  bool active() const { return active_; }
  // Puts the terminal's mode back now; later calls do nothing.
  void restore();

 private:
  bool active_ = false;
};

// Puts back the terminal mode that a live hiddenInput changed; does nothing
// otherwise. Safe in a signal handler and on the console's control thread.
void restoreTerminalMode() noexcept;

// Whether standard error is a terminal or console (where progress may be
// drawn).
bool standardErrorIsTerminal();

// Whether standard output is a terminal or console (where what the service
// sent is shown with its control characters made harmless).
bool standardOutputIsTerminal();

// Reads one line from standard input through a 4096-byte buffer: everything
// up to and including the first line feed, or up to the end of input when no
// line feed comes. When the input ends (or fails) before any byte was read,
// throws Error("EOF") (or Error with the system's message). On a Windows
// console the line is read as typed, in UTF-8, ending in "\n" rather than
// "\r\n"; Ctrl-Z at its start ends the input.
std::string readInputLine();

}  // namespace marvolin
