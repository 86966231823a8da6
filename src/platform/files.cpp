#include "platform/files.h"

#include <algorithm>
#include <cstdint>

// What every system shares: reading and writing whole files with the
// system's own calls (files_posix.cpp, files_windows.cpp).

namespace marvolin {

fileHandle::~fileHandle() {
  if (fd_ >= 0) closeDescriptor(fd_);
}

fileHandle& fileHandle::operator=(fileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) closeDescriptor(fd_);
    fd_ = other.release();
  }
  return *this;
}

int fileHandle::close() {
  const int code = closeDescriptor(fd_);
  fd_ = -1;
  return code;
}

std::optional<std::string> readAllUpTo(const fileHandle& file, const std::string& path,
                                       std::size_t limit) {
  // A regular file is read into a buffer one byte larger than its size, so
  // that the end shows without growing (and copying) the buffer. The size is
  // only what the file system says (a sparse file claims any size): beyond a
  // bound the buffer grows as bytes really arrive, never past one byte more
  // than the limit.
  constexpr std::uint64_t kReservedBytes = 64 * 1024 * 1024;
  const std::size_t most = limit == SIZE_MAX ? limit : limit + 1;
  std::string content;
  const std::optional<std::uint64_t> size = regularFileSize(file);
  content.resize(std::min<std::uint64_t>(
      most, size ? std::min(*size + 1, kReservedBytes) : std::uint64_t{65536}));
  std::size_t used = 0;
  for (;;) {
    if (used == content.size()) {
      if (used == most) return std::nullopt;
      content.resize(std::min(most, content.size() > most / 2 ? most : content.size() * 2));
    }
    const std::size_t n = readSome(file, content.data() + used, content.size() - used, path);
    if (n == 0) break;
    used += n;
  }
  content.resize(used);
  return content;
}

std::string readAll(const fileHandle& file, const std::string& path) {
  return *readAllUpTo(file, path, SIZE_MAX);
}

void writeAll(int fd, std::string_view bytes, const std::string& path) {
  if (const int code = writeFully(fd, bytes); code != 0) throw systemError("write", path, code);
}

std::string readFile(const std::string& path) { return readAll(openForReading(path), path); }

}  // namespace marvolin
