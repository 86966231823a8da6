#pragma once

#include <string>
#include <string_view>

#include "error.h"

namespace marvolin {

// A shared library opened while the program runs, for code that only some
// runs need (the network library): a run that does not need it never loads
// it, nor what it depends on. It stays loaded until the process ends.
class sharedLibrary {
 public:
  // Opens `name` (a file name such as "libcurl.so.4", looked up as the
  // system's loader looks up libraries; on Windows a DLL in the program's
  // folder or the system's) with all its symbols bound at once. Throws Error
  // with the loader's message when it cannot be loaded.
  explicit sharedLibrary(const std::string& name);

  // The address of the function or variable `symbol`. Throws Error with the
  // loader's message when the library has none of that name.
  void* symbol(const char* name) const;

  // Sets `function` to the function `name` of the library, as its own type.
  template <typename Function>
  void bind(Function& function, const char* name) const {
    function = reinterpret_cast<Function>(symbol(name));
  }

 private:
  void* handle_;
};

// The table of functions `Functions` that `bindAll(library, table)` binds
// from the library `name`. A library or function that is missing throws
// Error("<label> kon niet geladen worden: <the loader's message>").
template <typename Functions, typename BindAll>
Functions loadFunctions(const std::string& name, std::string_view label, BindAll bindAll) {
  Functions table{};
  try {
    const sharedLibrary library(name);
    bindAll(library, table);
  } catch (const Error& e) {
    throw Error(std::string(label) + " kon niet geladen worden", e);
  }
  return table;
}

}  // namespace marvolin
