/*
 * Loads libcurl at run time and fills a curlFunctions table with its entry points, each looked up
 * by name. libcurl() builds that table through load() on its first successful call and returns the
 * same table to every later caller, so curl_global_init runs once per process.
 */
#include "api/curl_library.h"

#include "error.h"
#include "platform/shared_library.h"

namespace marvolin {
namespace {

// libcurl by the name of its interface version; the transport needs 7.85 or
// later (CURLOPT_PROTOCOLS_STR).
constexpr const char* kLibrary = "libcurl.so.4";

// The Function type is deduced from the table member passed in, so the untyped address from
// symbol() is cast to exactly that member's pointer type.
template <typename Function>
void find(const sharedLibrary& library, Function& function, const char* name) {
  function = reinterpret_cast<Function>(library.symbol(name));
}

curlFunctions load() {
  curlFunctions f{};
  try {
    const sharedLibrary library(kLibrary);
    find(library, f.global_init, "curl_global_init");
    find(library, f.easy_init, "curl_easy_init");
    find(library, f.easy_cleanup, "curl_easy_cleanup");
    find(library, f.easy_reset, "curl_easy_reset");
    find(library, f.easy_setopt, "curl_easy_setopt");
    find(library, f.easy_getinfo, "curl_easy_getinfo");
    find(library, f.easy_perform, "curl_easy_perform");
    find(library, f.easy_strerror, "curl_easy_strerror");
    find(library, f.slist_append, "curl_slist_append");
    find(library, f.slist_free_all, "curl_slist_free_all");
    find(library, f.url, "curl_url");
    find(library, f.url_cleanup, "curl_url_cleanup");
    find(library, f.url_set, "curl_url_set");
    find(library, f.url_get, "curl_url_get");
    find(library, f.url_strerror, "curl_url_strerror");
    find(library, f.free, "curl_free");
  } catch (const Error& e) {
    // A missing library or any missing symbol ends up here and becomes one Error that wraps the
    // loader's message.
    throw Error("libcurl kon niet geladen worden", e);
  }
  // This runs only after every lookup succeeded, so a table with unset members is never
  // initialised or returned.
  if (f.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    throw Error("libcurl could not be initialised");
  }
  return f;
}

}  // namespace

const curlFunctions& libcurl() {
  // A static that is made once, by the first call that succeeds.
  static const curlFunctions functions = load();
  return functions;
}

}  // namespace marvolin
