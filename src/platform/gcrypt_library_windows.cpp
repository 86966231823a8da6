#include "platform/gcrypt_library.h"

namespace marvolin {
namespace {

// libgcrypt's own start: the version check initialises it. The program keeps
// no secrets, so no locked memory is set aside for them.
bool start() {
  if (::gcry_check_version(GCRYPT_VERSION) == nullptr) {
    throw Error("libgcrypt " + std::string(::gcry_check_version(nullptr)) +
                " is ouder dan de versie " GCRYPT_VERSION " waarmee marvolin gebouwd is");
  }
  ::gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
  ::gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  return true;
}

}  // namespace

void initLibgcrypt() {
  // A static that is made once, by the first call that succeeds.
  [[maybe_unused]] static const bool started = start();
}

Error gcryptError(std::string_view what, gcry_error_t code) {
  return Error(std::string(what) + ": " + ::gcry_strerror(code));
}

}  // namespace marvolin
