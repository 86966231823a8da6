/*
 * Implements the shared file interface on Windows. Reading and writing go through C runtime
 * descriptors, while handles from openForLooking are used to inspect what a path names. Win32
 * error codes pass through errnoFromSystemError, so every systemError carries an errno value as on
 * POSIX, and a folder opened for reading is reported with EISDIR. identityOf uses _get_osfhandle
 * to reach the Win32 handle behind a fileHandle. The path helpers accept both separators and keep
 * a drive or root prefix intact.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/error_codes.h"
#include "platform/wide_text.h"

// Files on Windows: descriptors of the C runtime (_wopen), always in binary
// mode and not inherited by child processes; every path goes through the
// wide-character calls, as UTF-16 made from the program's UTF-8.

namespace marvolin {
namespace {

// _O_BINARY keeps the C runtime from translating line ends, so the bytes read and written are the
// file's own bytes.
constexpr int kOpenFlags = _O_BINARY | _O_NOINHERIT;

// Opens what `path` names for looking at it only, symbolic links followed,
// also a folder. INVALID_HANDLE_VALUE with the system's error on failure.
HANDLE openForLooking(const std::wstring& path) {
  // The call asks only for attributes and allows every share mode, so it succeeds on files that
  // others hold open for reading, writing or deleting.
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool isMissingError(DWORD code) {
  // ERROR_PATH_NOT_FOUND is the case of a missing folder on the way, such as "C:\nowhere\x".
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The length of the part of `path` that names a root: "C:\" (3), "\" (1),
// "C:" (2), or 0 when the path has none.
std::size_t rootLength(std::string_view path) {
  // "C:\x" gives 3, "C:x" gives 2, "\x" and "/x" give 1, and "x" and "" give 0.
  const bool drive = path.size() >= 2 && path[1] == ':';
  if (drive) return path.size() >= 3 && isSeparator(path[2]) ? 3 : 2;
  return !path.empty() && isSeparator(path[0]) ? 1 : 0;
}

// The path a handle finally names, without the "\\?\" that the system puts
// before it; nothing when the system cannot tell.
std::optional<std::string> finalPathOf(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0) return std::nullopt;
    // On success the returned length leaves out the terminating null and is below the buffer size.
    // When the buffer is too small, the call returns the size needed, null included, so the buffer
    // grows to that size and the call repeats.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(length);
  }
  std::wstring_view shown = path;
  // "\\?\UNC\server\share" becomes "\\server\share".
  if (shown.substr(0, 8) == L"\\\\?\\UNC\\") {
    return "\\\\" + utf8From(shown.substr(8));
  }
  // "\\?\C:\x" becomes "C:\x".
  if (shown.substr(0, 4) == L"\\\\?\\") shown.remove_prefix(4);
  return utf8From(shown);
}

std::optional<std::string> resolvedPath(const std::string& path, DWORD* error) {
  const HANDLE handle = openForLooking(wideFrom(path));
  if (handle == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return std::nullopt;
  }
  // The error is taken before CloseHandle, which could overwrite the last error; 0 marks success.
  std::optional<std::string> resolved = finalPathOf(handle);
  *error = resolved ? 0 : GetLastError();
  CloseHandle(handle);
  return resolved;
}

}  // namespace

int closeDescriptor(int fd) noexcept { return ::_close(fd) == 0 ? 0 : errno; }

fileHandle openForReading(const std::string& path) {
  const std::wstring wide = wideFrom(path);
  fileHandle file(::_wopen(wide.c_str(), _O_RDONLY | kOpenFlags));
  if (!file.valid()) {
    // errno is saved before GetFileAttributesW, so the open's own error is the one thrown when the
    // path is not a folder.
    const int code = errno;
    // Windows refuses to open a folder as a file: say what Linux says.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      throw systemError("read", path, EISDIR);
    }
    throw systemError("open", path, code);
  }
  return file;
}

std::optional<fileHandle> openExisting(const std::string& path) {
  const std::wstring wide = wideFrom(path);
  fileHandle file(::_wopen(wide.c_str(), _O_RDONLY | kOpenFlags));
  if (!file.valid()) {
    const int code = errno;
    // Only ENOENT means nothing is there; a folder is refused with EISDIR, as in openForReading.
    if (code == ENOENT) return std::nullopt;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      throw systemError("read", path, EISDIR);
    }
    throw systemError("open", path, code);
  }
  return file;
}

fileHandle openForWriting(const std::string& path) {
  // _S_IWRITE makes a newly created file writable; without it, the file would be created
  // read-only.
  fileHandle file(::_wopen(wideFrom(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | kOpenFlags,
                           _S_IREAD | _S_IWRITE));
  if (!file.valid()) throw systemError("open", path, errno);
  return file;
}

void checkWritable(const std::string& path) {
  // There is no _O_CREAT or _O_TRUNC, so a missing file fails and an existing one is left as it
  // was. The descriptor closes on return.
  fileHandle file(::_wopen(wideFrom(path).c_str(), _O_WRONLY | kOpenFlags));
  if (!file.valid()) throw systemError("open", path, errno);
}

bool isStandardOutput(const std::string& path) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  // GetStdHandle gives null when the process has no standard output, and INVALID_HANDLE_VALUE when
  // the call fails.
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION outputInfo, targetInfo;
  if (!GetFileInformationByHandle(output, &outputInfo)) return false;
  const HANDLE target = openForLooking(wideFrom(path));
  if (target == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileInformationByHandle(target, &targetInfo) != 0;
  CloseHandle(target);
  // The volume serial number together with the two halves of the file index identifies a file, as
  // device and inode do on POSIX.
  return known && outputInfo.dwVolumeSerialNumber == targetInfo.dwVolumeSerialNumber &&
         outputInfo.nFileIndexHigh == targetInfo.nFileIndexHigh &&
         outputInfo.nFileIndexLow == targetInfo.nFileIndexLow;
}

bool isPermissionError(int code) { return code == EACCES || code == EPERM || code == EROFS; }

fileIdentity identityOf(const fileHandle& file, const std::string& path) {
  // _get_osfhandle gives the Win32 handle under the descriptor. The descriptor still owns that
  // handle, so it is not closed here.
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file.get()));
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) {
    throw systemError("stat", path, errnoFromSystemError(GetLastError()));
  }
  const auto join = [](DWORD high, DWORD low) {
    // High 1 and low 5 give 4294967301.
    return (static_cast<std::uint64_t>(high) << 32) | low;
  };
  // 100-nanosecond steps since 1601.
  const std::uint64_t written =
      join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
  // The step count splits into whole seconds and a remainder in nanoseconds. For example,
  // 123456789 steps give 12 seconds and 3456789 times 100 = 345678900 nanoseconds.
  return {info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
          join(info.nFileSizeHigh, info.nFileSizeLow),
          static_cast<std::int64_t>(written / 10000000),
          static_cast<std::int64_t>(written % 10000000 * 100)};
}

fileKind kindOf(const fileHandle& file, const std::string& path) {
  struct _stat64 info;
  if (::_fstat64(file.get(), &info) != 0) throw systemError("stat", path, errno);
  // _S_IFMT masks the file type bits out of st_mode before the comparison.
  if ((info.st_mode & _S_IFMT) == _S_IFREG) return fileKind::regular;
  if ((info.st_mode & _S_IFMT) == _S_IFDIR) return fileKind::folder;
  return fileKind::other;
}

fileKind kindAt(const std::string& path, std::string_view operation) {
  const std::wstring wide = wideFrom(path);
  const HANDLE handle = openForLooking(wide);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // Errors other than a missing file or folder, such as access denied, throw in the caller's
    // operation name.
    if (!isMissingError(code)) throw systemError(operation, path, errnoFromSystemError(code));
    // The name itself may still be there, as a link to nothing.
    return GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES ? fileKind::brokenLink
                                                                       : fileKind::missing;
  }
  fileKind kind = fileKind::other;
  BY_HANDLE_FILE_INFORMATION info;
  // Only a disk file whose information can be read counts as regular or a folder; a character
  // device or a pipe stays other.
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info)) {
    kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? fileKind::folder
                                                                   : fileKind::regular;
  }
  CloseHandle(handle);
  return kind;
}

bool nothingAt(const std::string& path) {
  // GetLastError is read right after the failed call; a denied lookup is not a missing error.
  return GetFileAttributesW(wideFrom(path).c_str()) == INVALID_FILE_ATTRIBUTES &&
         isMissingError(GetLastError());
}

std::optional<std::uint64_t> regularFileSize(const fileHandle& file) {
  struct _stat64 info;
  // This is the same type test as in kindOf, so a folder or a device gives nothing.
  if (::_fstat64(file.get(), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(info.st_size);
}

std::size_t readSome(const fileHandle& file, char* buffer, std::size_t size,
                     const std::string& path) {
  // _read takes an unsigned count and returns an int, so one call asks for at most INT_MAX bytes.
  // A 3 GiB request reads at most INT_MAX bytes, and the caller's loop asks again.
  const auto count = static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX));
  for (;;) {
    const int n = ::_read(file.get(), buffer, count);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw systemError("read", path, errno);
  }
}

int writeFully(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    // The count is capped as in readSome, so a larger string is written in turns of at most
    // INT_MAX bytes, and the loop continues any partial write.
    const auto count = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), INT_MAX));
    const int n = ::_write(fd, bytes.data(), count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::string resolveLinks(const std::string& path) {
  DWORD error = 0;
  // The error is dropped, so any failure gives back path as given.
  return resolvedPath(path, &error).value_or(path);
}

std::string followLink(const std::string& path, std::string_view operation) {
  const DWORD attributes = GetFileAttributesW(wideFrom(path).c_str());
  // Only a reparse point, such as a symbolic link or a junction, is resolved; a missing path or an
  // ordinary file comes back unchanged.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return path;
  }
  DWORD error = 0;
  std::optional<std::string> resolved = resolvedPath(path, &error);
  // A reparse point whose target cannot be opened, such as a link to nothing, throws with the
  // translated error.
  if (!resolved) throw systemError(operation, path, errnoFromSystemError(error));
  return *resolved;
}

bool renameIfFree(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the system refuses to replace anything.
  if (MoveFileExW(wideFrom(from).c_str(), wideFrom(to).c_str(), 0)) return true;
  const DWORD code = GetLastError();
  // Either code means that something is already at to.
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return false;
  throw systemError("rename", from + " " + to, errnoFromSystemError(code));
}

// Windows takes both / and \ between the parts of a path.
std::string folderOf(const std::string& path) {
  // "C:\docs\a.pdf" gives "C:\docs". "C:\a.pdf" has its separator inside the root, so it gives
  // "C:\". "C:a.pdf" gives "C:", "\a" gives "\" and "a.pdf" gives ".".
  const std::size_t root = rootLength(path);
  const std::size_t separator = path.find_last_of("/\\");
  if (separator == std::string::npos || separator < root) {
    return root > 0 ? path.substr(0, root) : std::string(".");
  }
  return path.substr(0, std::max(separator, root));
}

std::string baseName(std::string_view path) {
  while (path.size() > 1 && isSeparator(path.back())) path.remove_suffix(1);
  // Trailing separators are trimmed, but a lone one is kept: "C:\docs\" gives "docs", "C:" stays
  // "C:" and "\" stays "\".
  const std::size_t separator = path.find_last_of("/\\");
  return std::string(
      separator == std::string_view::npos || path.size() == 1 ? path : path.substr(separator + 1));
}

}  // namespace marvolin
