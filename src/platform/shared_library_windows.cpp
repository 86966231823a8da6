// Windows: LoadLibraryExW and GetProcAddress.
#include <windows.h>

#include "error.h"
#include "platform/shared_library.h"
#include "platform/wide_text.h"

namespace marvolin {
namespace {

// "<what>: <the system's message for the last error>", as the loader's
// message reads on Linux.
Error loaderError(const std::string& what) {
  const DWORD code = ::GetLastError();
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? utf8From(std::wstring_view(text, length))
                                   : "systeemfout " + std::to_string(code);
  ::LocalFree(text);
  // The system's messages end in a full stop and a line end.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return Error(what + ": " + message);
}

}  // namespace

sharedLibrary::sharedLibrary(const std::string& name) {
  // The program's folder and the system's, not the working folder.
  handle_ = ::LoadLibraryExW(wideFrom(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (handle_ == nullptr) throw loaderError(name);
}

void* sharedLibrary::symbol(const char* name) const {
  const FARPROC address = ::GetProcAddress(static_cast<HMODULE>(handle_), name);
  if (address == nullptr) throw loaderError(name);
  return reinterpret_cast<void*>(address);
}

}  // namespace marvolin
