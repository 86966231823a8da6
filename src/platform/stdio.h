#pragma once

#include <string_view>

namespace marvolin {

// Writes to standard output or standard error, retrying short writes. A
// failed write (a closed pipe, a full disk) is ignored: it never ends the
// process or changes its exit status.
void writeOut(std::string_view text);
void writeErr(std::string_view text);

// Makes a closed pipe show up as a failed write instead of a signal that
// would kill the process.
void ignoreBrokenPipes();

}  // namespace marvolin
