/*
 * Builds "<operation> <path>: <strerror text>", as in "open a.txt: No such file or directory", and
 * keeps the code.
 */
#include "platform/system_error.h"

#include <cstring>

namespace marvolin {

systemError::systemError(std::string_view operation, std::string_view path, int code)
    : Error(std::string(operation) + " " + std::string(path) + ": " + std::strerror(code)),
      code_(code) {}

}  // namespace marvolin
