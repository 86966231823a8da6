#include "platform/atomic_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/error_codes.h"
#include "platform/files.h"
#include "platform/temporary_files.h"
#include "platform/wide_text.h"

// Windows has no permission bits to give a file: the modes are ignored, and
// a new file takes the permissions of the folder it is made in.

namespace marvolin {
namespace {

// Creates a new file only if nothing has that name. It may be deleted while
// open (FILE_SHARE_DELETE): the interrupt handler removes it from another
// thread. A C runtime descriptor, or -1 with the errno value.
int createNew(const std::string& path, int* code) {
  const HANDLE handle = CreateFileW(wideFrom(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *code = errnoFromSystemError(GetLastError());
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    *code = errno;
    CloseHandle(handle);
    DeleteFileW(wideFrom(path).c_str());
    return -1;
  }
  *code = 0;
  return fd;
}

void removeFile(const char* path) noexcept {
  try {
    DeleteFileW(wideFrom(path).c_str());
  } catch (...) {
    // Out of memory for the path: the file stays.
  }
}

}  // namespace

atomicFile::atomicFile(std::string target, options settings)
    : target_(std::move(target)),
      describe_(settings.describe ? std::move(settings.describe) : describeByTemporaryFile) {
  const bool targetExists =
      GetFileAttributesW(wideFrom(target_).c_str()) != INVALID_FILE_ATTRIBUTES;
  sync_ = targetExists || settings.syncWhenNew;

  std::string candidate;
  int code = EEXIST;
  for (int attempt = 0; attempt < 100 && code == EEXIST; ++attempt) {
    candidate = settings.temporaryPrefix + temporaryFiles::randomName();
    fd_ = createNew(candidate, &code);
  }
  if (code != 0) {
    throw systemError(describe_(failure{step::create, code, candidate, target_}).message(), code);
  }
  temporary_ = std::move(candidate);
  temporaryFiles::remember(temporary_.c_str());
}

atomicFile::~atomicFile() { discard(); }

void atomicFile::write(std::string_view bytes) {
  if (const int code = writeFully(fd_, bytes); code != 0) fail(step::write, code);
}

void atomicFile::setMode(unsigned) {}

void atomicFile::finish() {
  if (fd_ < 0) return;
  if (sync_) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
    if (!FlushFileBuffers(handle)) fail(step::sync, errnoFromSystemError(GetLastError()));
  }
  const int result = ::_close(fd_);
  const int code = result == 0 ? 0 : errno;
  fd_ = -1;
  if (code != 0) fail(step::close, code);
}

namespace {

// A target held open by another process is tried this often, this far apart
// (two seconds in all).
constexpr int kReplaceAttempts = 100;
constexpr DWORD kReplacePauseMs = 20;

}  // namespace

void atomicFile::commit() {
  finish();
  // Write-through: the call returns once the rename is on disk, as the
  // content is after finish().
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | (sync_ ? MOVEFILE_WRITE_THROUGH : 0);
  const std::wstring from = wideFrom(temporary_);
  const std::wstring to = wideFrom(target_);
  // Windows refuses to replace a file that another process has open, even
  // for the moment it takes to read a few lines (another run reading the
  // settings): that is tried again for a short while before it counts.
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), flags)) break;
    const DWORD code = GetLastError();
    const bool held = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
    if (!held || attempt == kReplaceAttempts) fail(step::rename, errnoFromSystemError(code));
    Sleep(kReplacePauseMs);
  }
  temporaryFiles::forget(temporary_.c_str());
  temporary_.clear();
}

void atomicFile::discard() noexcept {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
  if (temporary_.empty()) return;
  // Removed before it leaves the registry, so that an interrupt in between
  // cannot leave it behind.
  removeFile(temporary_.c_str());
  temporaryFiles::forget(temporary_.c_str());
  temporary_.clear();
}

// On Windows an interrupt is handled on a thread of its own, not inside a
// signal handler: converting the path is allowed.
void removeLiveTemporaryFiles() noexcept { temporaryFiles::takeAll(removeFile); }

}  // namespace marvolin
