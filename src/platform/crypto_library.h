#pragma once

// OpenSSL's libcrypto types and constants; its functions are reached only
// through libcrypto() below, as the program does not link the library.
#include <openssl/evp.h>

namespace marvolin {

// The functions of libcrypto that the program uses, found by name in the
// library loaded at run time: SHA-256 digests and Ed25519 verification.
struct cryptoFunctions {
  decltype(&::EVP_MD_CTX_new) newContext;
  decltype(&::EVP_MD_CTX_free) freeContext;
  decltype(&::EVP_sha256) sha256;
  decltype(&::EVP_DigestInit_ex) digestInit;
  decltype(&::EVP_DigestUpdate) digestUpdate;
  decltype(&::EVP_DigestFinal_ex) digestFinal;
  decltype(&::EVP_PKEY_new_raw_public_key) newRawPublicKey;
  decltype(&::EVP_PKEY_free) freeKey;
  decltype(&::EVP_DigestVerifyInit) verifyInit;
  decltype(&::EVP_DigestVerify) verify;
};

// libcrypto ("libcrypto.so.3"), loaded at the first call, by a self-update
// that checks a download: other runs never load it (the transport's libcurl
// has loaded it by then anyway, for TLS). Throws Error "libcrypto kon niet
// geladen worden: <the loader's message>" when the library or one of its
// functions is missing (and tries again at the next call).
const cryptoFunctions& libcrypto();

}  // namespace marvolin
