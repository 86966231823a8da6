/*
 * Loads libcurl at run time into a curlFunctions table, binding each member to the library symbol
 * of the same name through sharedLibrary::bind. libcurl() keeps the table in a function-local
 * static, so the library is loaded and initialised only by the first call that succeeds.
 */
#include "api/curl_library.h"

#include "error.h"
#include "platform/shared_library.h"

namespace marvolin {
namespace {

// libcurl by the name of its interface version; the transport needs 7.85 or
// later (CURLOPT_PROTOCOLS_STR).
constexpr const char* kLibrary = "libcurl.so.4";

// The lambda binds the same sixteen functions as the struct declares. A member added to
// curlFunctions needs its own bind line here.
curlFunctions load() {
  const auto f = loadFunctions<curlFunctions>(
      kLibrary, "libcurl", [](const sharedLibrary& library, curlFunctions& table) {
        library.bind(table.global_init, "curl_global_init");
        library.bind(table.easy_init, "curl_easy_init");
        library.bind(table.easy_cleanup, "curl_easy_cleanup");
        library.bind(table.easy_reset, "curl_easy_reset");
        library.bind(table.easy_setopt, "curl_easy_setopt");
        library.bind(table.easy_getinfo, "curl_easy_getinfo");
        library.bind(table.easy_perform, "curl_easy_perform");
        library.bind(table.easy_strerror, "curl_easy_strerror");
        library.bind(table.slist_append, "curl_slist_append");
        library.bind(table.slist_free_all, "curl_slist_free_all");
        library.bind(table.url, "curl_url");
        library.bind(table.url_cleanup, "curl_url_cleanup");
        library.bind(table.url_set, "curl_url_set");
        library.bind(table.url_get, "curl_url_get");
        library.bind(table.url_strerror, "curl_url_strerror");
        library.bind(table.free, "curl_free");
      });
  // This is reached only if loadFunctions returned without throwing. If initialisation fails, the
  // static in libcurl() stays unset.
  if (f.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    throw Error("libcurl could not be initialised");
  }
  return f;
}

}  // namespace

// If load throws, the language leaves the static uninitialised, and the next call runs load again.
const curlFunctions& libcurl() {
  // A static that is made once, by the first call that succeeds.
  static const curlFunctions functions = load();
  return functions;
}

}  // namespace marvolin
