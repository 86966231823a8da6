#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace marvolin {

// SHA-256 of data that arrives in pieces.
class sha256Hasher {
 public:
  sha256Hasher();
  ~sha256Hasher();
  sha256Hasher(const sha256Hasher&) = delete;
  sha256Hasher& operator=(const sha256Hasher&) = delete;

  void update(std::string_view bytes);
  // The digest of everything given so far, as 64 lower-case hexadecimal
  // digits. Ends the hashing: no update may follow.
  std::string hexDigest();

 private:
  struct state;
  std::unique_ptr<state> state_;
};

// The SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace marvolin
