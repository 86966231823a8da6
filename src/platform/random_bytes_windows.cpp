#include "platform/random_bytes.h"

#include <random>

namespace marvolin {

// mingw-w64's std::random_device asks the system (rand_s) for every value.
void fillRandom(std::span<unsigned char> bytes) {
  std::random_device device;
  for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(device());
}

}  // namespace marvolin
