#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace marvolin {

Error systemError(std::string_view operation, std::string_view path, int code) {
  return Error(std::string(operation) + " " + std::string(path) + ": " + std::strerror(code));
}

fileHandle::~fileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

fileHandle& fileHandle::operator=(fileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int fileHandle::close() {
  const int result = ::close(fd_);
  fd_ = -1;
  return result == 0 ? 0 : errno;
}

fileHandle openForReading(const std::string& path) {
  fileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) throw systemError("open", path, errno);
  struct stat info;
  if (::fstat(file.get(), &info) != 0) throw systemError("stat", path, errno);
  if (S_ISDIR(info.st_mode)) throw systemError("read", path, EISDIR);
  return file;
}

std::string readAll(const fileHandle& file, const std::string& path) {
  // A regular file is read into a buffer one byte larger than its size, so
  // that the end shows without growing (and copying) the buffer.
  std::string content;
  struct stat info;
  const bool regular = ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode);
  content.resize(regular ? static_cast<std::size_t>(info.st_size) + 1 : 65536);
  std::size_t used = 0;
  for (;;) {
    if (used == content.size()) content.resize(content.size() * 2);
    const ssize_t n = ::read(file.get(), content.data() + used, content.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw systemError("read", path, errno);
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  content.resize(used);
  return content;
}

void writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw systemError("write", path, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string readFile(const std::string& path) { return readAll(openForReading(path), path); }

std::string resolveLinks(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string resolved(real);
  std::free(real);
  return resolved;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos || path.size() == 1 ? path
                                                                         : path.substr(slash + 1));
}

}  // namespace marvolin
