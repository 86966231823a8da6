#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_error.h"

namespace marvolin {

// Closes a descriptor. Returns 0, or the system's error code.
int closeDescriptor(int fd) noexcept;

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

// Opens a file for reading without waiting for a writer (a named pipe) or a
// device, and without making a terminal the controlling one. Nothing when no
// file is at `path` or a folder on the way is missing; other failures throw
// "open <path>: ...".
std::optional<fileHandle> openExisting(const std::string& path);

// Opens a file for writing from its start, creating it (0666 less the
// process's file-creation mask) or truncating it. Throws "open <path>: ...".
fileHandle openForWriting(const std::string& path);

// Throws "open <path>: ..." when the file at `path` could not be opened for
// writing (a read-only file). Opens it without truncating it and closes it
// again, so nothing changes.
void checkWritable(const std::string& path);

// Whether `path` names the very file standard output writes to (the same
// device and inode), whatever its name: /dev/stdout, /dev/fd/1, the file a
// shell redirection opened. False when either cannot be looked at.
bool isStandardOutput(const std::string& path);

// Whether a system error code says the caller may not create or change a
// file there (no permission, a read-only file system).
bool isPermissionError(int code);

// What a path names.
enum class fileKind {
  missing,     // nothing, not even a symbolic link
  brokenLink,  // a symbolic link to nothing
  regular,
  folder,
  other,  // a device, a named pipe, a socket
};

// The kind of an open file. Throws "stat <path>: ...".
fileKind kindOf(const fileHandle& file, const std::string& path);

// The kind of what `path` names, symbolic links followed. Other failures than
// a missing file (no permission to look into a folder on the way) throw
// "<operation> <path>: ...", in the name of what the caller is doing.
fileKind kindAt(const std::string& path, std::string_view operation);

// Whether the system says that nothing, not even a symbolic link, is at
// `path`. A failure to look counts as something being there.
bool nothingAt(const std::string& path);

// Which file an open file is, and the moment its content last changed: two
// equal identities, taken at two moments, mean that the file was neither
// replaced nor changed in between (as far as the file system's clock tells).
struct fileIdentity {
  std::uint64_t device = 0;  // on Windows the volume's serial number
  std::uint64_t inode = 0;   // on Windows the file's index on the volume
  std::uint64_t size = 0;
  // The last change of the file's status (content, name, permissions); on
  // Windows the last write.
  std::int64_t changeSeconds = 0;
  std::int64_t changeNanoseconds = 0;

  bool operator==(const fileIdentity&) const = default;
};

// The identity of an open file now. Throws "stat <path>: ...".
fileIdentity identityOf(const fileHandle& file, const std::string& path);

// The size of an open regular file; nothing for anything else, or when the
// system cannot tell.
std::optional<std::uint64_t> regularFileSize(const fileHandle& file);

// Reads up to `size` bytes into `buffer`; 0 at the end of the file. Throws
// "read <path>: ...".
std::size_t readSome(const fileHandle& file, char* buffer, std::size_t size,
                     const std::string& path);

// Reads everything that is left in an open file (regular file, pipe or
// device), in `path`'s name for errors.
std::string readAll(const fileHandle& file, const std::string& path);

// As readAll, but nothing when more than `limit` bytes are left: reading
// stops at the first byte past the limit (a device such as /dev/zero never
// ends by itself).
std::optional<std::string> readAllUpTo(const fileHandle& file, const std::string& path,
                                       std::size_t limit);

// Writes all of `bytes` to an open file, in `path`'s name for errors.
void writeAll(int fd, std::string_view bytes, const std::string& path);

// Writes all of `bytes` to an open file. Returns 0, or the system's error
// code of the write that failed.
int writeFully(int fd, std::string_view bytes) noexcept;

// The whole content of a file.
std::string readFile(const std::string& path);

// `path` with symbolic links resolved; `path` itself when that fails (a
// file that does not exist, a link that points nowhere).
std::string resolveLinks(const std::string& path);

// The file a symbolic link at `path` finally names, as a path without links;
// `path` itself when it is no link. A link that cannot be resolved throws
// "<operation> <path>: ...", in the name of what the caller is doing.
std::string followLink(const std::string& path, std::string_view operation);

// Renames `from` to `to` unless something is at `to`: then returns false.
// Throws "rename <from> <to>: ...".
bool renameIfFree(const std::string& from, const std::string& to);

// The folder part of a path ("." when there is none).
std::string folderOf(const std::string& path);

// The last element of a path: "brief.pdf" for "docs/brief.pdf".
std::string baseName(std::string_view path);

}  // namespace marvolin
