/*
 * Loads libcrypto at run time and binds each field of cryptoFunctions to the OpenSSL function
 * named beside it; libcrypto() keeps the first table that loads.
 */
#include "platform/crypto_library.h"

#include "error.h"
#include "platform/shared_library.h"

namespace marvolin {
namespace {

cryptoFunctions load() {
  return loadFunctions<cryptoFunctions>(
      "libcrypto.so.3", "libcrypto", [](const sharedLibrary& library, cryptoFunctions& table) {
        library.bind(table.newContext, "EVP_MD_CTX_new");
        library.bind(table.freeContext, "EVP_MD_CTX_free");
        library.bind(table.sha256, "EVP_sha256");
        library.bind(table.digestInit, "EVP_DigestInit_ex");
        library.bind(table.digestUpdate, "EVP_DigestUpdate");
        library.bind(table.digestFinal, "EVP_DigestFinal_ex");
        library.bind(table.newRawPublicKey, "EVP_PKEY_new_raw_public_key");
        library.bind(table.freeKey, "EVP_PKEY_free");
        library.bind(table.verifyInit, "EVP_DigestVerifyInit");
        library.bind(table.verify, "EVP_DigestVerify");
      });
}

}  // namespace

// Concurrent first calls wait on one another, as C++ does for a local static, so load() runs in
// one thread at a time.
const cryptoFunctions& libcrypto() {
  // A static that is made once, by the first call that succeeds.
  static const cryptoFunctions functions = load();
  return functions;
}

}  // namespace marvolin
