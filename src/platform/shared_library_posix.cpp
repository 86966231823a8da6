#include "platform/shared_library.h"

#include <dlfcn.h>

#include "error.h"

namespace marvolin {
namespace {

// The loader's last message; dlerror() clears it, so it is taken only once.
std::string loaderMessage(const char* fallback) {
  const char* message = ::dlerror();
  return message != nullptr ? message : fallback;
}

}  // namespace

sharedLibrary::sharedLibrary(const std::string& name)
    : handle_(::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ == nullptr) throw Error(loaderMessage(name.c_str()));
}

void* sharedLibrary::symbol(const char* name) const {
  ::dlerror();
  void* address = ::dlsym(handle_, name);
  if (address == nullptr) throw Error(loaderMessage(name));
  return address;
}

}  // namespace marvolin
