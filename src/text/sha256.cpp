#include "text/sha256.h"

#include <openssl/evp.h>

#include "error.h"

namespace marvolin {

struct sha256Hasher::state {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  ~state() { EVP_MD_CTX_free(context); }
};

sha256Hasher::sha256Hasher() : state_(std::make_unique<state>()) {
  if (state_->context == nullptr ||
      EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
    throw Error("SHA-256 is niet beschikbaar");
  }
}

sha256Hasher::~sha256Hasher() = default;

void sha256Hasher::update(std::string_view bytes) {
  if (EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1) {
    throw Error("SHA-256 berekenen mislukt");
  }
}

std::string sha256Hex(std::string_view bytes) {
  sha256Hasher hasher;
  hasher.update(bytes);
  return hasher.hexDigest();
}

std::string sha256Hasher::hexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(state_->context, digest, &size) != 1) {
    throw Error("SHA-256 berekenen mislukt");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0f];
  }
  return hex;
}

}  // namespace marvolin
