#include "platform/files.h"

#include <algorithm>
#include <cstdint>
#include <vector>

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

std::string readAll(const fileHandle& file, const std::string& path) {
  // A regular file is read into a buffer one byte larger than its size, so
  // that the end shows without growing (and copying) the buffer. The size is
  // only what the file system says (a sparse file claims any size): beyond a
  // bound the buffer grows as bytes really arrive.
  constexpr std::uint64_t kReservedBytes = 64 * 1024 * 1024;
  std::string content;
  const std::optional<std::uint64_t> size = regularFileSize(file);
  content.resize(size ? static_cast<std::size_t>(std::min(*size + 1, kReservedBytes)) : 65536);
  std::size_t used = 0;
  for (;;) {
    if (used == content.size()) content.resize(content.size() * 2);
    const std::size_t n = readSome(file, content.data() + used, content.size() - used, path);
    if (n == 0) break;
    used += n;
  }
  content.resize(used);
  return content;
}

std::optional<std::string> readAllUpTo(const fileHandle& file, const std::string& path,
                                       std::size_t limit) {
  // Read in pieces of a fixed size, never in a buffer that doubles: at the
  // limit the program holds the limit and one piece, not twice the limit.
  constexpr std::size_t kPieceBytes = 1024 * 1024;
  std::vector<std::string> pieces;
  std::size_t total = 0;
  for (bool ended = false; !ended;) {
    std::string piece(kPieceBytes, '\0');
    std::size_t used = 0;
    while (used < piece.size()) {
      const std::size_t n = readSome(file, piece.data() + used, piece.size() - used, path);
      if (n == 0) {
        ended = true;
        break;
      }
      used += n;
    }
    total += used;
    if (total > limit) return std::nullopt;
    piece.resize(used);
    pieces.push_back(std::move(piece));
  }
  if (pieces.size() == 1) return std::move(pieces.front());
  std::string content;
  content.reserve(total);
  for (const std::string& piece : pieces) content += piece;
  return content;
}

void writeAll(int fd, std::string_view bytes, const std::string& path) {
  if (const int code = writeFully(fd, bytes); code != 0) throw systemError("write", path, code);
}

std::string readFile(const std::string& path) { return readAll(openForReading(path), path); }

}  // namespace marvolin
