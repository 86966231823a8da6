#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace marvolin {

// The program's one error type: a one-line message for the user, optionally
// wrapping the error that caused it. Functions that fail throw it; only the
// entry point prints it ("fout: " and the message). Kinds that later code
// may branch on derive from it and carry what they know (apiError,
// transportError); wrapping keeps the cause with its kind.
class Error : public std::exception {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}

  // Wraps `cause` as context: the message reads "<context>: <cause's message>"
  // and the cause stays reachable, kind included.
  Error(std::string_view context, const Error& cause)
      : message_(std::string(context) + ": " + cause.message()), cause_(cause.clone()) {}

  virtual ~Error() = default;
  Error(const Error&) = default;
  Error& operator=(const Error&) = default;

  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

  // The wrapped error, or null.
  const Error* cause() const noexcept { return cause_.get(); }

  // This error or the first of its causes that is of kind `Kind`; null when
  // none is.
  template <typename Kind>
  const Kind* find() const noexcept {
    for (const Error* e = this; e != nullptr; e = e->cause()) {
      if (const auto* kind = dynamic_cast<const Kind*>(e)) return kind;
    }
    return nullptr;
  }

 protected:
  // A copy of the whole error, kind included.
  virtual std::shared_ptr<const Error> clone() const { return std::make_shared<Error>(*this); }

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
};

// Thrown where the process must end at once with a given status after the
// message has already been written (an option set that does not parse).
struct ExitRequest {
  int status;
};

}  // namespace marvolin
