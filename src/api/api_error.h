#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "error.h"

namespace marvolin {

// "HTTP <status>: <text>", the text condensed from the service's error body
// {"message": text, "errors": {field: [complaints]}}: the message, then the
// fields in byte order with their complaints in parentheses; cut to 500
// bytes and "…". A body of another shape, or without a message, gives the
// body itself with surrounding white space removed. A JSON null counts as a
// missing message or errors object. After the cut, control characters are
// put in their shown form (shownText), as the message is meant for people.
// An HTML page (isHTMLAnswer with `contentType`) gives htmlErrorText instead,
// cut and shown the same way. Never fails.
std::string apiErrorMessage(int status, std::string_view body, std::string_view contentType = {});

// An answer with status 400 or higher: its status and body (the whole body
// of an API call, at most 4096 bytes of a download), with apiErrorMessage as
// the message and a non-empty `note` appended to it as it is; the body stays
// as the service sent it.
class apiError : public Error {
 public:
  apiError(int status, std::string body, std::string_view contentType = {}, std::string note = {})
      : Error(apiErrorMessage(status, body, contentType) + note),
        status_(status),
        body_(std::move(body)) {}

  int status() const noexcept { return status_; }
  const std::string& body() const noexcept { return body_; }

 protected:
  std::shared_ptr<const Error> clone() const override { return std::make_shared<apiError>(*this); }

 private:
  int status_;
  std::string body_;
};

// Why an exchange failed before an answer came in whole.
enum class transportFailure {
  resolve,  // the host name (or the proxy's) could not be resolved
  connect,  // no connection could be made
  tls,      // the TLS handshake or the certificate check failed
  timeout,  // the time limit ran out
  cutOff,   // the connection broke off, or the answer ended early
  other,
};

// A failed exchange: the transport's one-line message and its kind.
class transportError : public Error {
 public:
  transportError(transportFailure kind, std::string message)
      : Error(std::move(message)), kind_(kind) {}

  transportFailure kind() const noexcept { return kind_; }

 protected:
  std::shared_ptr<const Error> clone() const override {
    return std::make_shared<transportError>(*this);
  }

 private:
  transportFailure kind_;
};

}  // namespace marvolin
