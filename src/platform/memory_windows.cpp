#include "platform/memory.h"

namespace marvolin {

// Windows gives large pages only to processes with a special privilege:
// ordinary pages it is.
void preferLargePages(const void*, std::size_t) {}

}  // namespace marvolin
