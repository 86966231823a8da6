#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_error.h"

namespace marvolin {

class bodySource;  // api/body_source.h

// What the time limit of a session counts.
enum class limitKind {
  total,  // the whole exchange: connecting, redirects, the complete answer
  stall,  // only time in which no byte moved (file transfers of any length)
};

// One exchange as the transport sends it.
struct httpRequest {
  std::string_view method;  // an HTTP method word, sent unchanged
  std::string_view url;     // absolute http:// or https:// URL, sent exactly as built
  // Header lines "Name: value". "Name:" alone removes a header the transport
  // would otherwise add by itself (such as "Accept: */*").
  std::vector<std::string> headers;
  // The request content, or none; it must stay alive until perform returns.
  // A present empty body still counts. A body that is not all in memory is
  // produced while it is sent, with its length announced beforehand.
  const bodySource* body = nullptr;
  // Only https, also for every redirect (a download that must stay encrypted).
  bool httpsOnly = false;
  limitKind limit = limitKind::total;
  // Show the transfer on standard error while it lasts (when that is a terminal).
  bool showProgress = false;
};

// Receives the body of the final answer piece by piece, with that answer's
// status code. Returning false stops reading early; the exchange then counts
// as complete. An exception thrown here ends the exchange and leaves perform.
using bodySink = std::function<bool(int status, std::string_view chunk)>;

// How one exchange ended.
struct httpOutcome {
  int status = 0;       // status code of the last answer received; 0 when none arrived
  std::string failure;  // the transport's one-line message when the exchange failed
  transportFailure kind = transportFailure::other;  // why, when it failed
  std::string contentType;                          // the Content-Type of the last answer, as sent
  std::string url;                                  // the last URL requested (after redirects)
  // The host (with its port when the URL names one) that the last request
  // went to without its Authorization header, because a redirect led away
  // from the first host; empty when the header went along or there was none.
  std::string keyWithheldFrom;

  bool failed() const { return !failure.empty(); }
  // Throws transportError(kind, failure) when the exchange failed.
  void throwIfFailed() const;
};

// The HTTP(S) exchanges of one command, through the system's transport
// (http_transport.h: libcurl on Linux, WinHTTP on Windows), loaded at the
// first request and reused for each, over HTTP/1.1, with a time limit that
// counts the whole exchange or only stalls (see limitKind). Redirects are
// followed here, the same way for every request (redirect_rule.h): at most
// 10 in a row, http and https only, never from https to http, and the
// Authorization header never carried to another host. Certificates are
// verified, the proxy variables of the environment apply (on Windows, else
// the system's proxy settings), and paths are sent without removing "." or
// ".." segments.
class httpSession {
 public:
  explicit httpSession(std::chrono::milliseconds limit);
  ~httpSession();
  httpSession(const httpSession&) = delete;
  httpSession& operator=(const httpSession&) = delete;

  std::chrono::milliseconds limit() const { return limit_; }

  // Throws Error when `method` is not an HTTP token or `url` is not an
  // absolute http(s) URL the transport accepts. Sends nothing.
  static void checkRequest(std::string_view method, std::string_view url);

  // Checks and sends `request` and feeds the final answer's body to `sink`.
  // Transport failures come back in the outcome; Errors of checkRequest and
  // exceptions of `sink` are thrown.
  httpOutcome perform(const httpRequest& request, const bodySink& sink);

  // While a body is being received (from inside the sink): the length the
  // answer announced, or -1 when it announced none.
  std::int64_t announcedLength() const;

 private:
  struct state;

  std::unique_ptr<state> state_;
  std::chrono::milliseconds limit_;
};

}  // namespace marvolin
