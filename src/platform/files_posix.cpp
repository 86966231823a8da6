/*
 * Implements the shared file interface with POSIX calls, turning each failure into a systemError
 * that carries the operation, the path and errno. The open functions hand back a fileHandle that
 * owns the descriptor and closes it when dropped. Later calls such as kindOf, identityOf,
 * regularFileSize and readSome take that handle and ask the system through fstat or read. Path
 * queries use stat where links are to be followed, and lstat where the link itself counts.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace marvolin {

// errno is read only when close fails, so a successful close gives 0.
int closeDescriptor(int fd) noexcept { return ::close(fd) == 0 ? 0 : errno; }

fileHandle openForReading(const std::string& path) {
  // Opening a folder read-only succeeds here, so the fstat check below is what refuses a folder.
  fileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) throw systemError("open", path, errno);
  struct stat info;
  if (::fstat(file.get(), &info) != 0) throw systemError("stat", path, errno);
  if (S_ISDIR(info.st_mode)) throw systemError("read", path, EISDIR);
  return file;
}

std::optional<fileHandle> openExisting(const std::string& path) {
  fileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.valid()) {
    // ENOTDIR covers a path whose earlier part is a file, such as "notes.txt/x"; like ENOENT, it
    // means nothing is there.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw systemError("open", path, errno);
  }
  return file;
}

fileHandle openForWriting(const std::string& path) {
  // The mode is reduced by the umask: 0666 with umask 022 gives 0644.
  fileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.valid()) throw systemError("open", path, errno);
  return file;
}

// There is no O_CREAT or O_TRUNC, so a missing file throws ENOENT and an existing file keeps its
// content. The handle closes on return.
void checkWritable(const std::string& path) {
  // Non-blocking, so that a named pipe without a reader is no reason to wait.
  fileHandle file(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) throw systemError("open", path, errno);
}

bool isStandardOutput(const std::string& path) {
  struct stat target, output;
  // stat follows links at path, so a symbolic link to the output file also counts.
  if (::stat(path.c_str(), &target) != 0 || ::fstat(STDOUT_FILENO, &output) != 0) return false;
  return target.st_dev == output.st_dev && target.st_ino == output.st_ino;
}

bool isPermissionError(int code) { return code == EACCES || code == EPERM || code == EROFS; }

namespace {

// Links never reach here, because both callers use calls that follow them.
fileKind kindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return fileKind::regular;
  if (S_ISDIR(mode)) return fileKind::folder;
  return fileKind::other;
}

}  // namespace

fileKind kindOf(const fileHandle& file, const std::string& path) {
  struct stat info;
  if (::fstat(file.get(), &info) != 0) throw systemError("stat", path, errno);
  return kindOfMode(info.st_mode);
}

fileKind kindAt(const std::string& path, std::string_view operation) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) return kindOfMode(info.st_mode);
  // Any error other than ENOENT, such as EACCES or ENOTDIR, throws in the caller's operation name.
  if (errno != ENOENT) throw systemError(operation, path, errno);
  // Here stat failed with ENOENT but lstat finds the name itself: the name is a link whose target
  // is gone.
  return ::lstat(path.c_str(), &info) == 0 ? fileKind::brokenLink : fileKind::missing;
}

bool nothingAt(const std::string& path) {
  struct stat info;
  // lstat does not follow links, so a broken link counts as something.
  return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

fileIdentity identityOf(const fileHandle& file, const std::string& path) {
  struct stat info;
  if (::fstat(file.get(), &info) != 0) throw systemError("stat", path, errno);
  // The values follow the order of fileIdentity's fields. st_ctim is the status change time, which
  // moves on writes, renames and permission changes alike.
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_ctim.tv_sec),
          static_cast<std::int64_t>(info.st_ctim.tv_nsec)};
}

std::optional<std::uint64_t> regularFileSize(const fileHandle& file) {
  struct stat info;
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::size_t readSome(const fileHandle& file, char* buffer, std::size_t size,
                     const std::string& path) {
  for (;;) {
    // A signal that interrupts read gives EINTR, and the read is tried again instead of reported.
    const ssize_t n = ::read(file.get(), buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw systemError("read", path, errno);
  }
}

int writeFully(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    // write may take only part of the bytes, and the next turn sends the rest. Bytes written
    // before a failure stay written.
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::string resolveLinks(const std::string& path) {
  // realpath with a null buffer allocates its result with malloc, so the result is freed after
  // copying.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string resolved(real);
  std::free(real);
  return resolved;
}

std::string followLink(const std::string& path, std::string_view operation) {
  struct stat link;
  // lstat looks at the name itself. A missing path or a non-link comes back unchanged, even when
  // its folders contain links.
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  // realpath resolves every link in the path, folders included. It fails for a link to nothing,
  // and that failure throws.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) throw systemError(operation, path, errno);
  std::string resolved(real);
  std::free(real);
  return resolved;
}

bool renameIfFree(const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE makes the check and the rename one step; it fails with EEXIST when anything
  // is at to.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  // EINVAL comes from a file system without the flag, and ENOSYS from a kernel without renameat2.
  // Only these two fall through.
  if (errno != EINVAL && errno != ENOSYS) throw systemError("rename", from + " " + to, errno);
  // File systems without an exclusive rename: check first.
  struct stat info;
  // lstat is used, so a broken link at to also counts as taken.
  if (::lstat(to.c_str(), &info) == 0) return false;
  if (::rename(from.c_str(), to.c_str()) != 0) throw systemError("rename", from + " " + to, errno);
  return true;
}

std::string folderOf(const std::string& path) {
  // "a/b/c" gives "a/b", "/etc" gives "/" and "name" gives ".".
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // Trailing slashes are trimmed, but a lone one is kept: "docs/" gives "docs" and "///" gives
  // "/".
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos || path.size() == 1 ? path
                                                                         : path.substr(slash + 1));
}

}  // namespace marvolin
