// Windows: LoadLibraryExW and GetProcAddress.
#include <windows.h>

#include "error.h"
#include "platform/error_codes.h"
#include "platform/files.h"
#include "platform/shared_library.h"
#include "platform/wide_text.h"

namespace marvolin {

sharedLibrary::sharedLibrary(const std::string& name) {
  // The program's folder and the system's, not the working folder.
  handle_ = ::LoadLibraryExW(wideFrom(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (handle_ == nullptr)
    throw systemError("LoadLibrary", name, errnoFromSystemError(::GetLastError()));
}

void* sharedLibrary::symbol(const char* name) const {
  const FARPROC address = ::GetProcAddress(static_cast<HMODULE>(handle_), name);
  if (address == nullptr) {
    throw systemError("GetProcAddress", name, errnoFromSystemError(::GetLastError()));
  }
  return reinterpret_cast<void*>(address);
}

}  // namespace marvolin
