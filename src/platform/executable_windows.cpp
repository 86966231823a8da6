// Windows: PE images, GetModuleFileNameW, and replacement by moving the
// running program's file aside, as the system refuses to replace or remove
// the file of a program that runs but lets it be renamed.
#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "error.h"
#include "platform/error_codes.h"
#include "platform/executable.h"
#include "platform/executable_header.h"
#include "platform/files.h"
#include "platform/wide_text.h"

namespace marvolin {
namespace {

// The move keepPrevious made, for restoreMovedProgram: written before `moved`
// is set and not changed while it is, so that the console's control thread
// can read it.
std::wstring movedFrom;
std::wstring movedTo;
std::atomic<bool> moved{false};

// Opens a file only to ask which file it is; shares it every way.
HANDLE openToIdentify(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// Which file `handle` (from openToIdentify) is; closes it. Returns false,
// with the system's error as the last one, when the system does not say.
bool identify(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
  const DWORD code = ::GetLastError();
  ::CloseHandle(handle);
  ::SetLastError(code);
  return known;
}

}  // namespace

std::string_view platformKey() {
#if defined(__x86_64__) || defined(_M_X64)
  return "windows-amd64";
#else
#error "no platform key for this processor"
#endif
}

std::string fallbackExecutableName(std::string_view version) {
  return "marvolin-cli-" + std::string(version) + "-" + std::string(platformKey()) + ".exe";
}

std::size_t executableHeaderSize() { return kPEHeadSize; }

bool executableHeaderMatches(std::string_view head, std::optional<std::uint64_t> size) {
  return peHeaderMatches(head, size, kPEMachineAMD64);
}

std::string_view executableFormatName() { return "PE"; }

std::string runningExecutablePath() {
  // The path may be longer than MAX_PATH; the call says so by filling the
  // buffer completely.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      throw systemError("GetModuleFileNameW", "", errnoFromSystemError(::GetLastError()));
    }
    if (n < buffer.size()) return utf8From(std::wstring_view(buffer.data(), n));
    if (buffer.size() >= 32768) {
      throw systemError("GetModuleFileNameW", "", ENAMETOOLONG);
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool programFileIsStillTheProgram() {
  // The system keeps the path the program was started from, and the file
  // cannot be removed or replaced while it runs, only renamed: a path that
  // names nothing any more lost the program. Otherwise the name of the
  // mapped image, which follows a rename, tells whether the path leads to
  // the same file (volume and file index); when the system does not say,
  // the path is taken to be the program's.
  const std::string path = runningExecutablePath();
  BY_HANDLE_FILE_INFORMATION namedFile{};
  const HANDLE named = openToIdentify(wideFrom(path));
  if (named == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return false;
    throw systemError("open", path, errnoFromSystemError(code));
  }
  if (!identify(named, namedFile)) {
    throw systemError("stat", path, errnoFromSystemError(::GetLastError()));
  }

  std::vector<wchar_t> mapped(32768);
  const DWORD n = ::GetMappedFileNameW(::GetCurrentProcess(), ::GetModuleHandleW(nullptr),
                                       mapped.data(), static_cast<DWORD>(mapped.size()));
  if (n == 0 || n >= mapped.size()) return true;
  // An object name: a device path ("\Device\HarddiskVolume3\..."), opened
  // through the root of the object names, or (under Wine) one of the DOS
  // devices ("\??\C:\..."), which "\\?\" names as well.
  const std::wstring_view name(mapped.data(), n);
  const std::wstring image = name.starts_with(L"\\??\\")
                                 ? L"\\\\?\\" + std::wstring(name.substr(4))
                                 : L"\\\\?\\GLOBALROOT" + std::wstring(name);
  BY_HANDLE_FILE_INFORMATION runningFile{};
  const HANDLE running = openToIdentify(image);
  if (running == INVALID_HANDLE_VALUE || !identify(running, runningFile)) return true;
  return namedFile.dwVolumeSerialNumber == runningFile.dwVolumeSerialNumber &&
         namedFile.nFileIndexHigh == runningFile.nFileIndexHigh &&
         namedFile.nFileIndexLow == runningFile.nFileIndexLow;
}

void keepPrevious(const std::string& target, const std::string& old) {
  // The program's file is moved aside; the new file is then renamed to the
  // free name. An `old` that is still there (an earlier program still runs)
  // is not replaced.
  moved = false;
  movedFrom = wideFrom(target);
  movedTo = wideFrom(old);
  // Marked before the move, so that an interrupt right after it finds it;
  // one that comes before finds nothing to move back.
  moved = true;
  if (!::MoveFileExW(movedFrom.c_str(), movedTo.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = ::GetLastError();
    moved = false;
    throw systemError("rename " + target, old, errnoFromSystemError(code));
  }
}

void restorePrevious(const std::string& old, const std::string& target) noexcept {
  // Whatever the failed commit left at the target stays: the move back
  // refuses to replace a file.
  try {
    ::MoveFileExW(wideFrom(old).c_str(), wideFrom(target).c_str(), MOVEFILE_WRITE_THROUGH);
  } catch (...) {
    // Out of memory while converting the paths: an interrupt still tries.
    return;
  }
  moved = false;
}

void restoreMovedProgram() noexcept {
  // Once the new file is in place this move fails, leaving both as they are.
  if (moved) ::MoveFileExW(movedTo.c_str(), movedFrom.c_str(), 0);
}

void removeOldProgram() noexcept {
  try {
    const std::string old = resolveLinks(runningExecutablePath()) + ".old";
    ::DeleteFileW(wideFrom(old).c_str());
  } catch (...) {
    // Nothing to remove where the program's path is unknown.
  }
}

void removeQuietly(const std::string& path) noexcept {
  try {
    ::DeleteFileW(wideFrom(path).c_str());
  } catch (...) {
    // Out of memory while converting the path: nothing removed.
  }
}

}  // namespace marvolin
