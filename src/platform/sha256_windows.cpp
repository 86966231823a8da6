// Windows: libgcrypt's message digests rather than the system's (CNG).
// libgcrypt is linked in for the self-update's signature anyway, and the code
// that the tests run under Wine, whose CNG is a reimplementation of its own,
// is then the code that runs on Windows.
#include <cstring>

#include "platform/gcrypt_library.h"
#include "platform/sha256.h"

namespace marvolin {

struct sha256Hasher::state {
  gcry_md_hd_t handle = nullptr;
};

sha256Hasher::sha256Hasher() : state_(std::make_unique<state>()) {
  initLibgcrypt();
  const gcry_error_t code = ::gcry_md_open(&state_->handle, GCRY_MD_SHA256, 0);
  if (code != 0) throw gcryptError("libgcrypt kon geen SHA-256 berekenen", code);
}

sha256Hasher::~sha256Hasher() { ::gcry_md_close(state_->handle); }

void sha256Hasher::update(std::string_view bytes) {
  ::gcry_md_write(state_->handle, bytes.data(), bytes.size());
}

std::array<unsigned char, sha256Hasher::kDigestSize> sha256Hasher::digest() {
  std::array<unsigned char, kDigestSize> bytes{};
  std::memcpy(bytes.data(), ::gcry_md_read(state_->handle, GCRY_MD_SHA256), bytes.size());
  return bytes;
}

}  // namespace marvolin
