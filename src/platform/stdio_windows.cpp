#include "platform/stdio.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/error_codes.h"
#include "platform/wide_text.h"

// Standard output and error on Windows. A console shows UTF-8 correctly only
// as UTF-16 through WriteConsoleW; anything else (a pipe, a file) gets the
// program's bytes as they are, with "\n" line ends as on Linux.

namespace marvolin {
namespace {

// The error code of the first failed write to standard output, 0 if none.
DWORD outputError = 0;

struct stream {
  DWORD which;  // STD_OUTPUT_HANDLE or STD_ERROR_HANDLE
  // The start of a UTF-8 character whose other bytes come with the next
  // write, held back from a console so that it is not shown as two bad ones.
  char pending[4] = {};
  std::size_t pendingBytes = 0;
};

stream output{STD_OUTPUT_HANDLE};
stream error{STD_ERROR_HANDLE};

// How many bytes at the end of `text` start a UTF-8 character that is not
// complete.
std::size_t incompleteTail(std::string_view text) {
  const std::size_t lookBack = std::min<std::size_t>(text.size(), 3);
  for (std::size_t back = 1; back <= lookBack; ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

DWORD writeToConsole(HANDLE console, stream& s, std::string_view text) {
  std::string joined;
  if (s.pendingBytes > 0) {
    joined.assign(s.pending, s.pendingBytes);
    joined += text;
    text = joined;
    s.pendingBytes = 0;
  }
  const std::size_t tail = incompleteTail(text);
  std::memcpy(s.pending, text.data() + text.size() - tail, tail);
  s.pendingBytes = tail;
  text.remove_suffix(tail);

  const std::wstring wide = wideFrom(text);
  std::wstring_view left = wide;
  while (!left.empty()) {
    const auto count = static_cast<DWORD>(std::min<std::size_t>(left.size(), 16384));
    DWORD written = 0;
    if (!WriteConsoleW(console, left.data(), count, &written, nullptr)) return GetLastError();
    left.remove_prefix(written);
  }
  return 0;
}

DWORD writeBytes(HANDLE file, std::string_view text) {
  while (!text.empty()) {
    const auto count = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, text.data(), count, &written, nullptr)) return GetLastError();
    text.remove_prefix(written);
  }
  return 0;
}

// Returns 0 or the system's error code of the write that failed.
DWORD write(stream& s, std::string_view text) {
  const HANDLE handle = GetStdHandle(s.which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return 0;  // no such stream
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) return writeToConsole(handle, s, text);
  return writeBytes(handle, text);
}

// Windows says ERROR_NO_DATA when the reader has closed its end; Wine says
// ERROR_PIPE_NOT_CONNECTED.
bool isClosedPipe(DWORD code) {
  return code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA || code == ERROR_PIPE_NOT_CONNECTED;
}

}  // namespace

void writeOut(std::string_view text) {
  if (outputError != 0) return;
  const DWORD code = write(output, text);
  if (code != 0 && !isClosedPipe(code)) outputError = code;
}

void writeErr(std::string_view text) { write(error, text); }

std::optional<std::string> outputFailure() {
  if (outputError == 0) return std::nullopt;
  return std::string(std::strerror(errnoFromSystemError(outputError)));
}

// Windows sends no signal for a closed pipe: the write fails with
// ERROR_NO_DATA or ERROR_BROKEN_PIPE, which writeOut ignores. What is left
// to do is keep the C runtime from changing bytes on the standard streams
// (descriptors 0, 1 and 2 also carry file content): binary mode, so that
// "\n" stays "\n" and a Ctrl-Z is no end of file.
void ignoreBrokenPipes() {
  ::_setmode(_fileno(stdin), _O_BINARY);
  ::_setmode(_fileno(stdout), _O_BINARY);
  ::_setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace marvolin
