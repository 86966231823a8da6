// Linux: libcrypto's EVP_DigestVerify over the whole message.
#include <memory>

#include "platform/crypto_library.h"
#include "update/ed25519.h"

namespace marvolin {
namespace {

// Views the text's characters as unsigned bytes for libcrypto's calls, without copying, so the
// pointer is only good while the viewed text lives.
const unsigned char* bytesOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

bool verifyEd25519(std::string_view publicKey, std::string_view signature,
                   std::string_view message) {
  // Sizes are checked before libcrypto is touched, so a malformed key or signature returns false
  // without loading the library.
  if (publicKey.size() != ed25519KeySize || signature.size() != ed25519SignatureSize) return false;
  const cryptoFunctions& crypto = libcrypto();
  // The key and the context below are freed by libcrypto's own functions on every return path, the
  // early false ones included.
  const std::unique_ptr<EVP_PKEY, decltype(crypto.freeKey)> key(
      crypto.newRawPublicKey(EVP_PKEY_ED25519, nullptr, bytesOf(publicKey), publicKey.size()),
      crypto.freeKey);
  if (!key) return false;
  const std::unique_ptr<EVP_MD_CTX, decltype(crypto.freeContext)> context(crypto.newContext(),
                                                                          crypto.freeContext);
  if (!context) return false;
  // Ed25519 signs the message itself, in one piece: no digest is named.
  if (crypto.verifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // Only a result of exactly 1 counts as verified; any other result reads as an invalid signature.
  return crypto.verify(context.get(), bytesOf(signature), signature.size(), bytesOf(message),
                       message.size()) == 1;
}

}  // namespace marvolin
