#pragma once

#include <string>
#include <string_view>

#include "error.h"

namespace marvolin {

// "<operation> <path>: <system message>", the form of every file-system error.
Error systemError(std::string_view operation, std::string_view path, int code);

// Closes a descriptor when it goes out of scope.
class fileHandle {
 public:
  explicit fileHandle(int fd = -1) : fd_(fd) {}
  ~fileHandle();
  fileHandle(const fileHandle&) = delete;
  fileHandle& operator=(const fileHandle&) = delete;
  fileHandle(fileHandle&& other) noexcept : fd_(other.release()) {}
  fileHandle& operator=(fileHandle&& other) noexcept;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now and reports the system's error code (0 on success).
  int close();

 private:
  int fd_;
};

// Opens a file for reading; a folder is refused with the system's
// "is a directory" error, as reading it would be.
fileHandle openForReading(const std::string& path);

// Reads everything that is left in an open file (regular file, pipe or
// device), in `path`'s name for errors.
std::string readAll(const fileHandle& file, const std::string& path);

// Writes all of `bytes` to an open file, in `path`'s name for errors.
void writeAll(int fd, std::string_view bytes, const std::string& path);

// The whole content of a file.
std::string readFile(const std::string& path);

// `path` with symbolic links resolved; `path` itself when that fails (a
// file that does not exist, a link that points nowhere).
std::string resolveLinks(const std::string& path);

// The folder part of a path ("." when there is none).
std::string folderOf(const std::string& path);

// The last element of a path: "brief.pdf" for "docs/brief.pdf".
std::string baseName(std::string_view path);

}  // namespace marvolin
