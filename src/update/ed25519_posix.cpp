#include "update/ed25519.h"

#include <openssl/evp.h>

#include <memory>

#include "error.h"
#include "platform/shared_library.h"

namespace marvolin {
namespace {

// The functions of OpenSSL's libcrypto that verifying takes. The library is
// loaded only by a self-update that checks a signature; the transport has
// loaded it by then anyway (libcurl uses it for TLS).
struct cryptoFunctions {
  decltype(&::EVP_PKEY_new_raw_public_key) newRawPublicKey;
  decltype(&::EVP_PKEY_free) freeKey;
  decltype(&::EVP_MD_CTX_new) newContext;
  decltype(&::EVP_MD_CTX_free) freeContext;
  decltype(&::EVP_DigestVerifyInit) verifyInit;
  decltype(&::EVP_DigestVerify) verify;
};

cryptoFunctions load() {
  return loadFunctions<cryptoFunctions>(
      "libcrypto.so.3", "libcrypto", [](const sharedLibrary& library, cryptoFunctions& table) {
        library.bind(table.newRawPublicKey, "EVP_PKEY_new_raw_public_key");
        library.bind(table.freeKey, "EVP_PKEY_free");
        library.bind(table.newContext, "EVP_MD_CTX_new");
        library.bind(table.freeContext, "EVP_MD_CTX_free");
        library.bind(table.verifyInit, "EVP_DigestVerifyInit");
        library.bind(table.verify, "EVP_DigestVerify");
      });
}

const cryptoFunctions& libcrypto() {
  static const cryptoFunctions functions = load();
  return functions;
}

const unsigned char* bytesOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

bool verifyEd25519(std::string_view publicKey, std::string_view signature,
                   std::string_view message) {
  if (publicKey.size() != ed25519KeySize || signature.size() != ed25519SignatureSize) return false;
  const cryptoFunctions& crypto = libcrypto();
  const std::unique_ptr<EVP_PKEY, decltype(crypto.freeKey)> key(
      crypto.newRawPublicKey(EVP_PKEY_ED25519, nullptr, bytesOf(publicKey), publicKey.size()),
      crypto.freeKey);
  if (!key) return false;
  const std::unique_ptr<EVP_MD_CTX, decltype(crypto.freeContext)> context(crypto.newContext(),
                                                                          crypto.freeContext);
  if (!context) return false;
  // Ed25519 signs the message itself, in one piece: no digest is named.
  if (crypto.verifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return crypto.verify(context.get(), bytesOf(signature), signature.size(), bytesOf(message),
                       message.size()) == 1;
}

}  // namespace marvolin
