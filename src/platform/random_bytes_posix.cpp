#include "platform/random_bytes.h"

#include <errno.h>
#include <sys/random.h>

#include <cstring>
#include <string>

#include "platform/system_error.h"

namespace marvolin {

// getrandom, not std::random_device: the static C++ runtime's random_device
// calls arc4random, which only glibc 2.36 and newer have, and the program
// must start on glibc 2.34.
void fillRandom(std::span<unsigned char> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw systemError("getrandom: " + std::string(std::strerror(errno)), errno);
    }
    done += static_cast<std::size_t>(got);
  }
}

}  // namespace marvolin
