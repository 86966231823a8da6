#include "api/client.h"

#include "api/http_session.h"
#include "api/service_headers.h"
#include "build_info.h"
#include "text/json_write.h"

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

client::client(clientOptions options)
    : options_(std::move(options)), http_(std::make_unique<httpSession>(options_.timeLimit)) {}

client::~client() = default;
client::client(client&&) noexcept = default;
client& client::operator=(client&&) noexcept = default;

std::string client::get(std::string_view path, const queryValues& query) {
  return do_("GET", path, query);
}

std::string client::post(std::string_view path, const nlohmann::json& value) {
  const std::string body = encodeJSON(value);
  return do_("POST", path, {}, body);
}

std::string client::delete_(std::string_view path) { return do_("DELETE", path); }

}  // namespace marvolin
