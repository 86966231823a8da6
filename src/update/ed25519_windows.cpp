// Windows: the check of RFC 8032 (section 5.1.7) made of libgcrypt's SHA-512
// and its arithmetic on the Ed25519 curve, as the system's cryptography (CNG)
// has no Ed25519 signatures. libgcrypt's own EdDSA check (gcry_pk_verify)
// cannot take a release: it wants the message inside an s-expression, whose
// items hold at most 65,535 bytes (longer ones wrap around without an error),
// and a release is megabytes long. Here the message is hashed where it lies,
// in the caller's mapped file, and never copied.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "platform/gcrypt_library.h"
#include "update/ed25519.h"

namespace marvolin {
namespace {

constexpr std::string_view kFailed = "libgcrypt kon de handtekening niet controleren";
// Ed25519's numbers and points are written in 32 bytes.
constexpr std::size_t kEncodedSize = 32;

using number = std::unique_ptr<gcry_mpi, decltype(&::gcry_mpi_release)>;
using point = std::unique_ptr<gcry_mpi_point, decltype(&::gcry_mpi_point_release)>;
using curve = std::unique_ptr<gcry_context, decltype(&::gcry_ctx_release)>;
using digest = std::unique_ptr<gcry_md_handle, decltype(&::gcry_md_close)>;

// libgcrypt's calls fail here only when memory runs out.
void check(gcry_error_t code) {
  if (code != 0) throw gcryptError(kFailed, code);
}

number newNumber() { return {::gcry_mpi_new(0), ::gcry_mpi_release}; }
point newPoint() { return {::gcry_mpi_point_new(0), ::gcry_mpi_point_release}; }

// The number that `bytes` write little-endian, as Ed25519 writes numbers.
number littleEndian(std::string_view bytes) {
  const std::string bigEndian(bytes.rbegin(), bytes.rend());
  gcry_mpi_t value = nullptr;
  check(::gcry_mpi_scan(&value, GCRYMPI_FMT_USG, bigEndian.data(), bigEndian.size(), nullptr));
  return {value, ::gcry_mpi_release};
}

// The point that `encoded` (kEncodedSize bytes) stands for, when it is one
// of the curve.
std::optional<point> decodePoint(std::string_view encoded, gcry_ctx_t ed25519) {
  const number value(::gcry_mpi_set_opaque_copy(nullptr, encoded.data(),
                                                static_cast<unsigned>(8 * encoded.size())),
                     ::gcry_mpi_release);
  point decoded = newPoint();
  if (!value || ::gcry_mpi_ec_decode_point(decoded.get(), value.get(), ed25519) != 0 ||
      ::gcry_mpi_ec_curve_point(decoded.get(), ed25519) == 0) {
    return std::nullopt;
  }
  return decoded;
}

// How Ed25519 writes `p`: y in kEncodedSize little-endian bytes, the top bit
// of the last one the lowest bit of x.
std::string encodePoint(gcry_mpi_point_t p, gcry_ctx_t ed25519) {
  const number x = newNumber();
  const number y = newNumber();
  if (::gcry_mpi_ec_get_affine(x.get(), y.get(), p, ed25519) != 0) return {};
  unsigned char bigEndian[kEncodedSize] = {};
  std::size_t length = 0;
  check(::gcry_mpi_print(GCRYMPI_FMT_USG, bigEndian, sizeof bigEndian, &length, y.get()));
  // The digits are written from the start: the encoding reads them from the end.
  std::string encoded(reinterpret_cast<const char*>(bigEndian), length);
  std::reverse(encoded.begin(), encoded.end());
  encoded.resize(kEncodedSize, '\0');
  if (::gcry_mpi_test_bit(x.get(), 0) != 0)
    encoded.back() = static_cast<char>(encoded.back() | 0x80);
  return encoded;
}

// SHA-512 of R, A and the message, the number k of the check.
number challenge(std::string_view r, std::string_view publicKey, std::string_view message) {
  gcry_md_hd_t opened = nullptr;
  check(::gcry_md_open(&opened, GCRY_MD_SHA512, 0));
  const digest hash(opened, ::gcry_md_close);
  for (const std::string_view part : {r, publicKey, message}) {
    ::gcry_md_write(hash.get(), part.data(), part.size());
  }
  const unsigned char* bytes = ::gcry_md_read(hash.get(), GCRY_MD_SHA512);
  return littleEndian(std::string_view(reinterpret_cast<const char*>(bytes),
                                       ::gcry_md_get_algo_dlen(GCRY_MD_SHA512)));
}

}  // namespace

bool verifyEd25519(std::string_view publicKey, std::string_view signature,
                   std::string_view message) {
  if (publicKey.size() != ed25519KeySize || signature.size() != ed25519SignatureSize) return false;
  initLibgcrypt();
  gcry_ctx_t made = nullptr;
  check(::gcry_mpi_ec_new(&made, nullptr, "Ed25519"));
  const curve ed25519(made, ::gcry_ctx_release);

  // The signature is R, a point, and S, a number below the group's order.
  const std::string_view r = signature.substr(0, kEncodedSize);
  const number s = littleEndian(signature.substr(kEncodedSize));
  const number order(::gcry_mpi_ec_get_mpi("n", ed25519.get(), 1), ::gcry_mpi_release);
  if (::gcry_mpi_cmp(s.get(), order.get()) >= 0) return false;
  const std::optional<point> a = decodePoint(publicKey, ed25519.get());
  if (!a) return false;

  // Valid when [S]B - [k]A is written as R is, with k the challenge.
  const number k = challenge(r, publicKey, message);
  ::gcry_mpi_mod(k.get(), k.get(), order.get());
  const point base(::gcry_mpi_ec_get_point("g", ed25519.get(), 1), ::gcry_mpi_point_release);
  const point sb = newPoint();
  const point ka = newPoint();
  const point difference = newPoint();
  ::gcry_mpi_ec_mul(sb.get(), s.get(), base.get(), ed25519.get());
  ::gcry_mpi_ec_mul(ka.get(), k.get(), a->get(), ed25519.get());
  ::gcry_mpi_ec_sub(difference.get(), sb.get(), ka.get(), ed25519.get());
  return encodePoint(difference.get(), ed25519.get()) == r;
}

}  // namespace marvolin
