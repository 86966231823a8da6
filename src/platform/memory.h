#pragma once

#include <cstddef>

namespace marvolin {

// Asks the system to back the whole 2 MiB pages inside [data, data + size)
// with large pages where it can; a hint, nothing fails. Meant for a large
// buffer that is about to be filled: with ordinary 4 KiB pages, filling it
// costs one page fault per 4 KiB, and on virtual machines those faults take
// a large share of the time it takes to read and print a large answer.
// Buffers smaller than a few large pages are left alone.
void preferLargePages(const void* data, std::size_t size);

}  // namespace marvolin
