/*
 * Advises huge pages for the whole 2 MiB pages inside a buffer of at least 8 MiB.
 */
#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace marvolin {

void preferLargePages(const void* data, std::size_t size) {
  constexpr std::uintptr_t kLargePage = 2 * 1024 * 1024;
  if (size < 4 * kLargePage) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  // For start 0x100000 and size 8 MiB, first is 0x200000 and end is 0x800000, so 6 MiB is advised.
  const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (start + size) & ~(kLargePage - 1);
  if (end > first) {
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
  }
}

}  // namespace marvolin
