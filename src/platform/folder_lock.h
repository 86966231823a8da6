#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace marvolin {

// An exclusive lock on a folder, held until the object goes, for a
// read-change-write of files in it that other processes of the program do
// too. It makes no file: on Linux and macOS the folder itself is locked
// (flock); on Windows a named mutex of the folder's path stands for it. The
// system releases it when the process ends, also when it is killed, so a
// run that died never blocks the next.
class folderLock {
 public:
  // Waits up to `patience` for the lock: nothing when another process held it
  // all that time. Throws systemError when the folder cannot be opened or
  // locked for another reason.
  static std::optional<folderLock> acquire(const std::string& folder,
                                           std::chrono::milliseconds patience);

  ~folderLock();
  folderLock(folderLock&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
  folderLock& operator=(folderLock&&) = delete;
  folderLock(const folderLock&) = delete;
  folderLock& operator=(const folderLock&) = delete;

 private:
  // A descriptor of the folder; on Windows the mutex's handle.
  using handle = std::intptr_t;
  static constexpr handle kNone = -1;
  explicit folderLock(handle held) : handle_(held) {}

  handle handle_;
};

}  // namespace marvolin
