#pragma once

// libgcrypt's types and functions, for the Windows build, which links the
// library in (Debian's static build for mingw-w64): the SHA-256 of a download
// and the signature check of the self-update. No function of it may be
// called before initLibgcrypt().
#include <gcrypt.h>

#include <string>
#include <string_view>

#include "error.h"

namespace marvolin {

// Initialises libgcrypt once (the first call does; later ones return at
// once). Throws Error when the library that was linked is older than its
// header.
void initLibgcrypt();

// Error("<what>: <libgcrypt's message for `code`>").
Error gcryptError(std::string_view what, gcry_error_t code);

}  // namespace marvolin
