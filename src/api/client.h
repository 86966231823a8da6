#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "text/url_escape.h"

namespace marvolin {

class httpSession;  // the HTTPS transport of one command (api/http_session.h)
class bodySource;   // a request body, possibly read from files as it is sent (api/body_source.h)

// The time limit of the API client: for an API call, the whole exchange; for a
// request that sends files and for a download, each stall (time in which no
// byte moved), however long the transfer takes.
inline constexpr std::chrono::seconds apiTimeLimit{120};

// What an API client is made of: plain values, resolved by the caller.
struct clientOptions {
  std::string baseURL;   // without trailing "/"; paths are appended to it
  std::string key;       // sent as the bearer key; the caller has checked it
  bool verbose = false;  // trace requests and answers on standard error
  std::chrono::milliseconds timeLimit = apiTimeLimit;  // per request (see apiTimeLimit)
};

// What a download wrote.
struct downloaded {
  std::int64_t bytes = 0;
  bool toStandardOutput = false;  // the target was standard output itself
};

// The API client of one command: the base URL and the key, the trace switch,
// and one HTTPS transport reused for each request.
class client {
 public:
  explicit client(clientOptions options);
  ~client();
  client(client&&) noexcept;
  client& operator=(client&&) noexcept;

  const std::string& baseURL() const { return options_.baseURL; }

  // One request: base URL + path (+ "?" query when not empty), the service's
  // headers, an optional body (present-but-empty still counts as a body).
  // Returns the answer body. Throws transportError when the exchange fails,
  // apiError for answers with status 400 or higher, and Error for a
  // successful answer that is an HTML page instead of JSON or for an answer
  // larger than 256 MiB (it is not kept in memory).
  std::string do_(std::string_view method, std::string_view path, const queryValues& query = {},
                  std::optional<std::string_view> body = std::nullopt);
  // As do_, but any successful answer is returned as it came (HTML too); one
  // larger than 256 MiB is refused with the advice to save it with -o.
  std::string raw(std::string_view method, std::string_view path,
                  std::optional<std::string_view> body);
  // A POST whose body carries files: as do_, but the time limit counts only
  // stalls, and the transfer is shown while it lasts. The body's files are
  // read while it is sent; one that changed ends the request (bodyReader).
  std::string upload(std::string_view path, const bodySource& body);
  std::string get(std::string_view path, const queryValues& query = {});
  // Encodes `value` with encodeJSON and sends it with POST.
  std::string post(std::string_view path, const nlohmann::json& value);
  std::string delete_(std::string_view path);

  // Streams a GET answer into `outPath` (an outputFile: a regular or new
  // file is replaced only after the whole body arrived; devices, pipes and
  // standard output are written directly) and tells what it wrote. An answer
  // with status 400 or higher touches no file and throws the apiError of its
  // first 4096 body bytes.
  downloaded download(std::string_view path, const std::string& outPath);

 private:
  // What one call sends and expects back.
  struct call {
    std::string_view method;
    std::string url;
    const bodySource* body = nullptr;  // none
    bool jsonAnswer = true;            // a successful HTML answer is refused
    bool carriesFiles = false;         // stall limit and progress
  };
  std::string send(const call& request);

  clientOptions options_;
  std::unique_ptr<httpSession> http_;
};

}  // namespace marvolin
