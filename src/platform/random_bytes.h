#pragma once

#include <span>

namespace marvolin {

// Fills `bytes` from the operating system's random source. Throws
// systemError when the system cannot give them.
void fillRandom(std::span<unsigned char> bytes);

}  // namespace marvolin
