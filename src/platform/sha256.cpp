/*
 * Turns the system's digest bytes into lower-case hex, high nibble first: byte 0xa7 becomes "a7",
 * so 32 bytes give 64 characters.
 */
#include "platform/sha256.h"

namespace marvolin {

std::string sha256Hasher::hexDigest() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * kDigestSize);
  for (const unsigned char byte : digest()) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xf];
  }
  return hex;
}

std::string sha256Hex(std::string_view bytes) {
  sha256Hasher hasher;
  hasher.update(bytes);
  return hasher.hexDigest();
}

}  // namespace marvolin
