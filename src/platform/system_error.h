#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "error.h"

namespace marvolin {

// An error the operating system reported. Its message has the form of every
// file-system error, "<operation> <path>: <system message>", and it keeps the
// system's code (an errno value; on Windows the closest one, see
// errnoFromSystemError), so that a caller can tell a missing permission from
// a full disk without reading the message.
class systemError : public Error {
 public:
  systemError(std::string_view operation, std::string_view path, int code);
  // A message already worded by the caller, with the code behind it.
  systemError(std::string message, int code) : Error(std::move(message)), code_(code) {}

  int code() const noexcept { return code_; }

 protected:
  std::shared_ptr<const Error> clone() const override {
    return std::make_shared<systemError>(*this);
  }

 private:
  int code_;
};

}  // namespace marvolin
