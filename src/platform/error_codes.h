#pragma once

namespace marvolin {

// The C library's error number (errno) closest to a Windows system error code
// (GetLastError), so that errors read alike on every system: the program's
// file functions report errno values, worded by strerror. EIO for a code
// without a closer match. Only built on Windows.
int errnoFromSystemError(unsigned long code);

}  // namespace marvolin
