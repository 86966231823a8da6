#pragma once

#include <string>

namespace marvolin {

// An answer with status 400 or higher.
struct apiError {
  int Status = 0;
  std::string Body;  // whole body from do_, at most 4096 bytes from download

  // "HTTP <status>: <text>", the text condensed from the service's error body
  // {"message": text, "errors": {field: [complaints]}}: the message, then the
  // fields in byte order with their complaints in parentheses; cut to 500
  // bytes and "…". A body of another shape, or without a message, gives the
  // body itself with surrounding white space removed. A JSON null counts as
  // a missing message or errors object. Never fails.
  std::string Error() const;
};

}  // namespace marvolin
