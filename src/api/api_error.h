#pragma once

#include <string>

namespace marvolin {

// An answer with status 400 or higher.
struct apiError {
  int Status = 0;
  std::string Body;  // whole body from do_, at most 4096 bytes from download

  // "HTTP <status>: <text>", the text condensed from the service's error body.
  std::string Error() const;
};

}  // namespace marvolin
