#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_error.h"

namespace marvolin {

class bodySource;  // api/body_source.h

// The system's side of an HTTP exchange: one request at a time, sent as it is
// and never redirected (httpSession follows redirects itself). Each system
// has its own (http_transport_posix.cpp, http_transport_windows.cpp).

// One request as the transport sends it.
struct transportRequest {
  std::string_view method;  // an HTTP method word, sent unchanged
  std::string_view url;     // an absolute http(s) URL, sent exactly as given
  // Header lines "Name: value". "Name:" alone removes a header the transport
  // would otherwise add by itself.
  const std::vector<std::string>* headers = nullptr;
  // The content, or none; a present empty body still counts. Its length is
  // announced beforehand; a body that is not in memory is asked for through
  // transportEvents::readBody while it is sent.
  const bodySource* body = nullptr;
  bool httpsOnly = false;                  // refuse anything but https
  std::chrono::milliseconds connectLimit;  // for making the connection
  std::chrono::milliseconds timeLimit;     // for the whole request; 0: none
  // When no byte moves for this long the request ends as stalled; 0: none.
  // A transport that calls progress regularly while waiting may leave this
  // watch to the caller's progress function.
  std::chrono::milliseconds stallLimit;
};

// What the session hears of a request while it is sent. None of these
// functions throws: they keep what went wrong for the session and answer
// "stop" instead.
class transportEvents {
 public:
  // One line of an answer's head as received ("HTTP/1.1 200 OK", then
  // "Name: value"), for every answer, interim ones too.
  virtual void header(std::string_view line) = 0;
  // A piece of the answer's body, with its status code; false ends the
  // request early.
  virtual bool body(int status, std::string_view chunk) = 0;
  // Writes the next bytes of the request body to `out`, at most `room`;
  // 0 at its end; nullopt breaks the request off.
  virtual std::optional<std::size_t> readBody(char* out, std::size_t room) = 0;
  // The body is to be sent again from its start.
  virtual void rewindBody() = 0;
  // Bytes sent and received so far, with the totals announced (0 when
  // unknown); false breaks the request off.
  virtual bool progress(std::int64_t downTotal, std::int64_t downNow, std::int64_t upTotal,
                        std::int64_t upNow) = 0;

 protected:
  ~transportEvents() = default;
};

// How a request ended.
struct transportResult {
  enum class ending {
    complete,  // the answer came in whole
    stopped,   // an event function asked to stop
    stalled,   // the transport's own watch saw no byte move for the stall limit
    failed,    // see kind and message
  };
  ending end = ending::complete;
  transportFailure kind = transportFailure::other;
  std::string message;  // one line, in English
};

// The transport of one session: the system's HTTP library is loaded and its
// handle made at the first request, then reused for each request.
class httpTransport {
 public:
  httpTransport();
  ~httpTransport();
  httpTransport(const httpTransport&) = delete;
  httpTransport& operator=(const httpTransport&) = delete;

  // Sends `request` over HTTP/1.1 and hands the answer to `events`.
  transportResult send(const transportRequest& request, transportEvents& events);

  // The status code of the answer being received, or of the last one; 0
  // when none arrived.
  int status() const;

  // While a body is received: the length the answer announced; -1 when it
  // announced none.
  std::int64_t announcedLength() const;

  // The absolute URL that `location`, the Location of the last answer,
  // names, relative to the last request's URL; nullopt when it names none.
  std::optional<std::string> redirectTarget(std::string_view location) const;

 private:
  struct state;
  std::unique_ptr<state> state_;
};

// The scheme of `url` as the transport reads it (lower case), or why it
// cannot read it: `problem` is then a short English phrase ("no scheme" when
// it has none).
struct urlScheme {
  std::string scheme;
  std::string problem;
};
urlScheme readURLScheme(const std::string& url);

}  // namespace marvolin
