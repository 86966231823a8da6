#pragma once

// libcurl's types and constants; its functions are reached only through
// libcurl() below, as the program does not link the library.
#include <curl/curl.h>

namespace marvolin {

// The functions of libcurl that the transport uses, found by name in the
// library loaded at run time.
struct curlFunctions {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_strerror) url_strerror;
  decltype(&::curl_free) free;
};

// libcurl, loaded ("libcurl.so.4") and initialised at the first call, when a
// run makes its first request: runs without one never load it, nor the TLS
// libraries it depends on. Throws Error "libcurl kon niet geladen worden:
// <the loader's message>" when the library or one of its functions is
// missing (and tries again at the next call).
const curlFunctions& libcurl();

}  // namespace marvolin
