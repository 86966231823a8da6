#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marvolin {

// Write to standard output or standard error, retrying short writes and
// waiting while a non-blocking stream is full, so nothing is ever dropped.
// A failed write never ends the process: a closed pipe is ignored, and so is
// every failure on standard error. Any other failure on standard output (a
// full disk, an I/O error) stops further output there and is remembered for
// the entry point.
void writeOut(std::string_view text);
void writeErr(std::string_view text);

// The system's message for the first write to standard output that failed
// for another reason than a closed pipe ("No space left on device").
std::optional<std::string> outputFailure();

// Makes a closed pipe show up as a failed write instead of a signal that
// would kill the process. On Windows, which sends no such signal, it puts
// standard input, output and error in binary mode instead, so that the C
// runtime passes their bytes unchanged ("\n" stays "\n").
void ignoreBrokenPipes();

}  // namespace marvolin
