#include "api/client.h"

#include "api/http_session.h"
#include "api/service_headers.h"
#include "cli/build_info.h"
#include "settings/config.h"
#include "text/json_write.h"

namespace marvolin {
namespace {

std::string bearer(std::string_view key) {
  checkAPIKey(key);
  return "Authorization: Bearer " + std::string(key);
}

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

httpSession& sessionOf(client& c) {
  if (!c.http) c.http = std::make_shared<httpSession>(apiTimeLimit);
  return *c.http;
}

client newClient(const globalOpts& opts) {
  client c;
  c.key = resolveKey(opts.apiKey);
  checkAPIKey(c.key);
  c.baseURL = resolveBaseURL(opts.baseURL);
  c.verbose = opts.verbose;
  c.http = std::make_shared<httpSession>(apiTimeLimit);
  return c;
}

std::string client::get(std::string_view path, const queryValues& query) {
  return do_("GET", path, query);
}

std::string client::post(std::string_view path, const nlohmann::json& value) {
  const std::string body = encodeJSON(value);
  return do_("POST", path, {}, body);
}

std::string client::delete_(std::string_view path) { return do_("DELETE", path); }

}  // namespace marvolin
