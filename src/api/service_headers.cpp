/*
 * Builds the header lines for API calls and downloads from the key and the program version. An
 * entry with nothing after its colon, such as 'Expect:' or 'Accept:', removes that header from the
 * request.
 */
#include "api/service_headers.h"

#include "build_info.h"

namespace marvolin {
namespace {

std::string bearer(std::string_view key) { return "Authorization: Bearer " + std::string(key); }

std::string userAgent() { return "User-Agent: marvolin-cli/" + std::string(version); }

}  // namespace

std::vector<std::string> apiHeaders(std::string_view key, bool withBody) {
  std::vector<std::string> headers{bearer(key), "Accept: application/json", userAgent(), "Expect:"};
  if (withBody) headers.emplace_back("Content-Type: application/json");
  return headers;
}

std::vector<std::string> downloadHeaders(std::string_view key) {
  return {bearer(key), userAgent(), "Accept:"};
}

}  // namespace marvolin
