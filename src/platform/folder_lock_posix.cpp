/*
 * Takes the folder lock by opening the folder and trying flock without blocking until a deadline
 * passes. It then moves the open descriptor into the lock object, and the destructor releases the
 * lock by closing that descriptor.
 */
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/files.h"

namespace marvolin {

std::optional<folderLock> folderLock::acquire(const std::string& folder,
                                              std::chrono::milliseconds patience) {
  fileHandle held(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!held.valid()) throw systemError("open", folder, errno);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // Tried without blocking, with short waits that grow between tries: flock
  // itself waits without a limit.
  std::chrono::milliseconds pause{1};
  for (;;) {
    // release hands the descriptor over, so the fileHandle does not close it.
    if (::flock(held.get(), LOCK_EX | LOCK_NB) == 0) return folderLock(held.release());
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) throw systemError("flock", folder, errno);
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    // The pauses run 1, 2, 4, 8, 16 and 32 ms, then 50 ms each time, and never go past the
    // deadline.
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

folderLock::~folderLock() {
  // Closing the descriptor releases the lock.
  if (handle_ != kNone) closeDescriptor(static_cast<int>(handle_));
}

}  // namespace marvolin
