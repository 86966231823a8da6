#pragma once

#include <string_view>

namespace marvolin {

// The one line of progress on standard error (a terminal): drawn over itself
// in place, and erased by going back to the start of the line and clearing
// to its end, so that what follows looks as if it had never been there.

// Draws `text` as the progress line, over the one drawn before.
void drawProgressLine(std::string_view text);

// Erases the progress line when one is drawn; does nothing otherwise. Safe
// in a signal handler and on the console's control thread: an interrupt
// erases the line this way too (cleanUpOnInterrupt).
void eraseProgressLine() noexcept;

}  // namespace marvolin
