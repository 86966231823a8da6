#pragma once

#include <cstddef>
#include <string_view>

namespace marvolin {

// Sizes of Ed25519 public keys and signatures, in bytes.
inline constexpr std::size_t ed25519KeySize = 32;
inline constexpr std::size_t ed25519SignatureSize = 64;

// Whether `signature` (ed25519SignatureSize bytes) is a valid Ed25519
// signature of `message` by the holder of `publicKey` (ed25519KeySize bytes).
// A key or signature of another size never verifies. Checked by OpenSSL's
// libcrypto on Linux, loaded at the first call (throws Error "libcrypto kon
// niet geladen worden: <the loader's message>" when it cannot be), and by
// libgcrypt, linked in, on Windows.
bool verifyEd25519(std::string_view publicKey, std::string_view signature,
                   std::string_view message);

}  // namespace marvolin
