// Windows locks no folder: a named mutex, one per folder path, stands for the
// lock. Windows gives an abandoned mutex (its owner ended without releasing
// it) to the next waiter, so a killed run blocks nobody.
#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>

#include "platform/error_codes.h"
#include "platform/files.h"
#include "platform/folder_lock.h"
#include "platform/wide_text.h"

namespace marvolin {
namespace {

// The mutex's name: the folder's full path, without regard to letter case,
// hashed (FNV-1a), as a name may hold no backslash and is short.
std::wstring mutexName(const std::string& folder) {
  const std::wstring given = wideFrom(folder);
  std::wstring full(MAX_PATH, L'\0');
  DWORD length =
      ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length >= full.size()) {
    full.resize(length);
    length = ::GetFullPathNameW(given.c_str(), length, full.data(), nullptr);
  }
  full.resize(length == 0 ? 0 : length);
  if (full.empty()) full = given;
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  std::uint64_t hash = 14695981039346656037ull;
  for (const wchar_t c : full) {
    hash ^= static_cast<std::uint64_t>(std::towlower(c));
    hash *= 1099511628211ull;
  }
  wchar_t text[17];
  std::swprintf(text, 17, L"%016llx", static_cast<unsigned long long>(hash));
  return L"Local\\marvolin-folder-lock-" + std::wstring(text);
}

}  // namespace

std::optional<folderLock> folderLock::acquire(const std::string& folder,
                                              std::chrono::milliseconds patience) {
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, mutexName(folder).c_str());
  if (mutex == nullptr) throw systemError("lock", folder, errnoFromSystemError(::GetLastError()));
  switch (::WaitForSingleObject(mutex, static_cast<DWORD>(patience.count()))) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
      return folderLock(reinterpret_cast<handle>(mutex));
    case WAIT_TIMEOUT:
      ::CloseHandle(mutex);
      return std::nullopt;
    default: {
      const DWORD code = ::GetLastError();
      ::CloseHandle(mutex);
      throw systemError("lock", folder, errnoFromSystemError(code));
    }
  }
}

folderLock::~folderLock() {
  if (handle_ == kNone) return;
  const auto mutex = reinterpret_cast<HANDLE>(handle_);
  ::ReleaseMutex(mutex);
  ::CloseHandle(mutex);
}

}  // namespace marvolin
