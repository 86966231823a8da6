#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/flags.h"
#include "text/url_escape.h"

namespace marvolin {

class httpSession;  // the HTTPS transport of one command (api/http_session.h)

// The time limit of one API call or download, the whole answer included.
inline constexpr std::chrono::seconds apiTimeLimit{120};

// The API client of one command: base URL and key resolved once, the trace
// switch, and one HTTPS transport with a 120-second limit per request.
struct client {
  std::string baseURL;  // no trailing "/"
  std::string key;
  bool verbose = false;
  std::shared_ptr<httpSession> http;

  // One request: base URL + path (+ "?" query when not empty), the service's
  // headers, an optional body (present-but-empty still counts as a body).
  // Returns the answer body; throws Error for transport failures and for
  // answers with status 400 or higher (see apiError).
  std::string do_(std::string_view method, std::string_view path, const queryValues& query = {},
                  std::optional<std::string_view> body = std::nullopt);
  std::string get(std::string_view path, const queryValues& query = {});
  // Encodes `value` with encodeJSON and sends it with POST.
  std::string post(std::string_view path, const nlohmann::json& value);
  std::string delete_(std::string_view path);

  // Streams a GET answer into `outPath`, then prints
  // "geschreven: <path> (<n> bytes)" on standard output. A regular (or new)
  // file is replaced only after the whole body arrived; devices and pipes are
  // written directly. An answer with status 400 or higher touches no file and
  // throws the apiError message of its first 4096 body bytes.
  void download(std::string_view path, const std::string& outPath);
};

// Resolves key and base URL from the options, environment and settings.
// Throws the key resolution's Error when there is no key.
client newClient(const globalOpts& opts);

}  // namespace marvolin
