/*
 * Sends text to the standard streams by calling write(2) until every byte is out. EINTR restarts
 * the call, and any other error drops the rest silently. SIGPIPE is ignored so that a closed pipe
 * fails the write.
 */
#include "platform/stdio.h"

#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace marvolin {
namespace {

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void writeOut(std::string_view text) { writeAll(STDOUT_FILENO, text); }
void writeErr(std::string_view text) { writeAll(STDERR_FILENO, text); }

void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace marvolin
