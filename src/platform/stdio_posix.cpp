#include "platform/stdio.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace marvolin {
namespace {

// The error code of the first failed write to standard output, 0 if none.
int outputError = 0;

// Writes everything, waiting for a non-blocking stream to take more. Returns
// 0 or the system's error code of the write that failed.
int writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n >= 0) {
      text.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    pollfd ready{fd, POLLOUT, 0};
    if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

void writeOut(std::string_view text) {
  if (outputError != 0) return;
  const int code = writeAll(STDOUT_FILENO, text);
  if (code != 0 && code != EPIPE) outputError = code;
}

void writeErr(std::string_view text) { writeAll(STDERR_FILENO, text); }

std::optional<std::string> outputFailure() {
  if (outputError == 0) return std::nullopt;
  return std::string(std::strerror(outputError));
}

void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace marvolin
