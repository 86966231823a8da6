#pragma once

#include <utility>
#include <variant>

#include "error.h"

namespace marvolin {

// A value, or the Error that says why there is none: for a lookup whose
// failure is a normal outcome that some callers pass over (no settings
// folder: nothing to read) while others report it (nothing to write to).
// The error is kept as a plain Error, without a more specific kind.
template <typename T>
class result {
 public:
  result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool has_value() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  // The value; throws the error when there is none.
  const T& value() const& {
    if (!has_value()) throw error();
    return std::get<0>(state_);
  }
  // By value, so that `const T& x = f().value();` cannot dangle.
  T value() && {
    if (!has_value()) throw error();
    return std::get<0>(std::move(state_));
  }
  const T& operator*() const& { return std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }

  template <typename U>
  T value_or(U&& fallback) const& {
    return has_value() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(fallback));
  }

  // Why there is no value; only when there is none.
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace marvolin
