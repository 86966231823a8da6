#include "platform/progress_line.h"

#include <atomic>
#include <string>

#include "platform/stdio.h"

namespace marvolin {
namespace {

// Back to the start of the line; clear to its end; both, in one constant, as
// a signal handler builds no text.
constexpr std::string_view kLineStart = "\r";
constexpr std::string_view kClearToEnd = "\x1b[K";
constexpr std::string_view kErase = "\r\x1b[K";

// Whether a line stands that an interrupt must erase; read by a signal
// handler, so a lock-free atomic.
std::atomic<bool> lineDrawn{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void drawProgressLine(std::string_view text) {
  // Marked before the first byte goes out: an interrupt in the middle of the
  // write still erases what got through.
  lineDrawn = true;
  writeErr(std::string(kLineStart) + std::string(text) + std::string(kClearToEnd));
}

void eraseProgressLine() noexcept {
  if (!lineDrawn) return;
  // On Linux writing standard error is write(2) and poll(2), both safe in a
  // signal handler; on Windows this runs on the console's control thread.
  writeErr(kErase);
  lineDrawn = false;
}

}  // namespace marvolin
