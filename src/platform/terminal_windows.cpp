// Windows: a console's input mode and its wide-character reads; standard
// input that is no console (a pipe, a file) is read as plain bytes.
#include <windows.h>

#include <atomic>
#include <cstring>

#include "error.h"
#include "platform/error_codes.h"
#include "platform/files.h"
#include "platform/terminal.h"
#include "platform/wide_text.h"

namespace marvolin {
namespace {

// The mode to put back; read by the console's control thread.
std::atomic<DWORD> savedMode{0};
std::atomic<bool> modeSaved{false};

// Typed on a console, Ctrl-Z at the start of a line ends the input.
constexpr wchar_t kEndOfInput = 0x1A;

HANDLE standardInput() { return ::GetStdHandle(STD_INPUT_HANDLE); }

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

Error readFailure(DWORD code) { return systemError("read", "stdin", errnoFromSystemError(code)); }

// A line typed on the console, as UTF-8, with "\r\n" turned into "\n".
std::string readConsoleLine(HANDLE console) {
  std::wstring line;
  wchar_t buffer[1024];
  for (;;) {
    DWORD n = 0;
    if (!::ReadConsoleW(console, buffer, static_cast<DWORD>(std::size(buffer)), &n, nullptr)) {
      if (line.empty()) throw readFailure(::GetLastError());
      break;
    }
    // Nothing read: the read was broken off (Ctrl-C) or the input is gone.
    if (n == 0) {
      if (line.empty()) throw Error("EOF");
      break;
    }
    line.append(buffer, n);
    if (line.front() == kEndOfInput) throw Error("EOF");
    if (const std::size_t end = line.find(L'\n'); end != std::wstring::npos) {
      line.resize(end + 1);
      break;
    }
  }
  if (line.ends_with(L"\r\n")) line.replace(line.size() - 2, 2, L"\n");
  return utf8From(line);
}

}  // namespace

void restoreTerminalMode() noexcept {
  if (modeSaved) ::SetConsoleMode(standardInput(), savedMode);
}

bool standardErrorIsTerminal() { return isConsole(::GetStdHandle(STD_ERROR_HANDLE)); }

bool standardOutputIsTerminal() { return isConsole(::GetStdHandle(STD_OUTPUT_HANDLE)); }

hiddenInput::hiddenInput() {
  const HANDLE input = standardInput();
  DWORD mode = 0;
  if (!isConsole(input) || !::GetConsoleMode(input, &mode)) return;
  savedMode = mode;
  modeSaved = true;
  // Lines are still read whole, only not shown.
  if (!::SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) {
    restore();
    return;
  }
  active_ = true;
}

hiddenInput::~hiddenInput() { restore(); }

void hiddenInput::restore() {
  if (!modeSaved) return;
  ::SetConsoleMode(standardInput(), savedMode);
  modeSaved = false;
}

std::string readInputLine() {
  const HANDLE input = standardInput();
  if (isConsole(input)) return readConsoleLine(input);

  std::string line;
  char buffer[4096];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(input, buffer, sizeof buffer, &n, nullptr)) {
      const DWORD code = ::GetLastError();
      // The writing end of a pipe was closed: the end of the input.
      if (code == ERROR_BROKEN_PIPE)
        n = 0;
      else if (line.empty())
        throw readFailure(code);
      else
        return line;
    }
    if (n == 0) {
      if (line.empty()) throw Error("EOF");
      return line;
    }
    const auto* end = static_cast<const char*>(std::memchr(buffer, '\n', n));
    if (end != nullptr) {
      line.append(buffer, static_cast<std::size_t>(end - buffer + 1));
      return line;
    }
    line.append(buffer, n);
  }
}

}  // namespace marvolin
