#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace marvolin {

// SHA-256 of data that arrives in pieces, computed by the crypto library of
// the system: OpenSSL's libcrypto on Linux, loaded by the first hasher (see
// crypto_library.h), and libgcrypt, linked in, on Windows. Throws Error when
// the library cannot be loaded or refuses to hash.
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
  static constexpr std::size_t kDigestSize = 32;
  struct state;
  std::unique_ptr<state> state_;

  // The digest's bytes; ends the hashing. One for each system, as are the
  // constructor, the destructor and update.
  std::array<unsigned char, kDigestSize> digest();
};

// The SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace marvolin
