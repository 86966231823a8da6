/*
 * Checks an Ed25519 signature over a whole message with OpenSSL's EVP interface, answering false
 * for a wrong size, a key OpenSSL refuses, a failed setup or a bad signature, and never throwing.
 */
#include "text/ed25519.h"

#include <openssl/evp.h>

#include <memory>

namespace marvolin {
namespace {

const unsigned char* bytesOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

bool verifyEd25519(std::string_view publicKey, std::string_view signature,
                   std::string_view message) {
  if (publicKey.size() != ed25519KeySize || signature.size() != ed25519SignatureSize) return false;
  // Each OpenSSL object sits in a unique_ptr with its own free function, so the key and the
  // context are freed on every early return.
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytesOf(publicKey), publicKey.size()),
      EVP_PKEY_free);
  if (!key) return false;
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        EVP_MD_CTX_free);
  if (!context) return false;
  // Ed25519 signs the message itself, in one piece: no digest is named.
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // OpenSSL returns 1 only for a valid signature; both 0 and a negative error code count as false.
  return EVP_DigestVerify(context.get(), bytesOf(signature), signature.size(), bytesOf(message),
                          message.size()) == 1;
}

}  // namespace marvolin
