// Linux: libcrypto's EVP digest functions.
#include <memory>

#include "error.h"
#include "platform/crypto_library.h"
#include "platform/sha256.h"

namespace marvolin {
namespace {

Error hashingFailed() { return Error("libcrypto kon geen SHA-256 berekenen"); }

}  // namespace

// The unique_ptr's deleter is libcrypto's own free function, so the context is released without
// explicit destructor code.
struct sha256Hasher::state {
  std::unique_ptr<EVP_MD_CTX, decltype(cryptoFunctions::freeContext)> context;
};

sha256Hasher::sha256Hasher() {
  const cryptoFunctions& crypto = libcrypto();
  state_ = std::make_unique<state>(state{{crypto.newContext(), crypto.freeContext}});
  // A null context and an init result other than 1 both throw; state_ is already set, so the
  // context is still freed as the member unwinds.
  if (!state_->context || crypto.digestInit(state_->context.get(), crypto.sha256(), nullptr) != 1) {
    throw hashingFailed();
  }
}

sha256Hasher::~sha256Hasher() = default;

void sha256Hasher::update(std::string_view bytes) {
  if (libcrypto().digestUpdate(state_->context.get(), bytes.data(), bytes.size()) != 1) {
    throw hashingFailed();
  }
}

std::array<unsigned char, sha256Hasher::kDigestSize> sha256Hasher::digest() {
  std::array<unsigned char, kDigestSize> bytes{};
  unsigned int size = 0;
  // Finalizing must also report exactly 32 bytes; any other size counts as a failure.
  if (libcrypto().digestFinal(state_->context.get(), bytes.data(), &size) != 1 ||
      size != bytes.size()) {
    throw hashingFailed();
  }
  return bytes;
}

}  // namespace marvolin
