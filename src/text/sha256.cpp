/*
 * Computes SHA-256 in pieces. update gathers input into 64-byte blocks and hands each full block
 * to state::compress, which folds it into the eight-word running hash. hexDigest sends the padding
 * and the length through update itself, so the last block or two take the same path, and then
 * prints the hash words. The state sits behind a pointer owned by sha256Hasher, and sha256Hex
 * wraps one hasher around a single buffer. hexDigest changes the state, so a second call would pad
 * once more and give a different result.
 */
#include "text/sha256.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace marvolin {
namespace {

// SHA-256 as FIPS 180-4 defines it. The program hashes only downloads of
// itself, so a plain implementation is fast enough, and no crypto library
// has to be loaded for it.
constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Valid only for n from 1 to 31, because a shift by 32 is undefined for a 32-bit value; every call
// here uses 2 to 25.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return x >> n | x << (32 - n); }

}  // namespace

// Between calls to update, `used` stays below 64, because a block that fills up is compressed at
// once.
struct sha256Hasher::state {
  // The standard's starting words; compress adds into them after each block.
  std::array<std::uint32_t, 8> hash = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  unsigned char block[64] = {};
  std::size_t used = 0;      // bytes waiting in `block`
  std::uint64_t length = 0;  // bytes hashed so far

  // Reads the block as 16 words, stretches them to 64, runs 64 rounds on copies of the hash words
  // and adds the results back; unsigned sums wrap modulo 2^32, as the algorithm expects.
  void compress(const unsigned char* data) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      // Big-endian: the bytes 01 02 03 04 give 0x01020304.
      w[i] = std::uint32_t{data[4 * i]} << 24 | std::uint32_t{data[4 * i + 1]} << 16 |
             std::uint32_t{data[4 * i + 2]} << 8 | std::uint32_t{data[4 * i + 3]};
    }
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4], f = hash[5],
                  g = hash[6], h = hash[7];
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t t1 =
          h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
      const std::uint32_t t2 =
          (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    hash[0] += a;
    hash[1] += b;
    hash[2] += c;
    hash[3] += d;
    hash[4] += e;
    hash[5] += f;
    hash[6] += g;
    hash[7] += h;
  }
};

sha256Hasher::sha256Hasher() : state_(std::make_unique<state>()) {}

sha256Hasher::~sha256Hasher() = default;

// Adds to the count first, tops up a partly filled block, compresses whole blocks straight from
// the input without copying them, then keeps the tail. Example: with 60 bytes waiting and 10
// arriving, 4 fill the block, it is compressed, and the other 6 become the new `used`.
void sha256Hasher::update(std::string_view bytes) {
  state& s = *state_;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  s.length += size;
  // Bytes already waiting must be hashed before the new ones, so the buffer is filled and flushed
  // first.
  if (s.used > 0) {
    const std::size_t n = std::min(size, sizeof s.block - s.used);
    std::memcpy(s.block + s.used, data, n);
    s.used += n;
    data += n;
    size -= n;
    // The block is still not full, which means every new byte went into it.
    if (s.used < sizeof s.block) return;
    s.compress(s.block);
    s.used = 0;
  }
  for (; size >= sizeof s.block; data += sizeof s.block, size -= sizeof s.block) s.compress(data);
  if (size > 0) std::memcpy(s.block, data, size);
  // The leftover tail, 0 to 63 bytes, waits for the next call.
  s.used = size;
}

std::string sha256Hasher::hexDigest() {
  state& s = *state_;
  // The padding: a 1 bit, zeros, and the length in bits as 8 bytes.
  const std::uint64_t bits = s.length * 8;
  // Holds 0x80 and then zeros. `bits` was read above, before this padding passes through update
  // and adds to `length`.
  static constexpr unsigned char kPadding[64] = {0x80};
  // Brings used + zeros to 56 within a block, leaving room for the 8 length bytes. Example: with
  // 50 bytes waiting, 6 are sent; with 60, 60 are sent and spill into a second block. At least 1
  // and at most 64 bytes are sent, so the 0x80 always goes and the view never reads past kPadding.
  const std::size_t zeros = (s.used < 56 ? 56 : 120) - s.used;
  update(std::string_view(reinterpret_cast<const char*>(kPadding), zeros));
  unsigned char length[8];
  // Most significant byte first.
  for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  update(std::string_view(reinterpret_cast<const char*>(length), sizeof length));

  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  // Each word gives 8 digits, the highest nibble first, so the 8 words give 64 digits.
  for (const std::uint32_t word : s.hash) {
    for (int shift = 28; shift >= 0; shift -= 4) hex += kHex[word >> shift & 0xf];
  }
  return hex;
}

std::string sha256Hex(std::string_view bytes) {
  sha256Hasher hasher;
  hasher.update(bytes);
  return hasher.hexDigest();
}

}  // namespace marvolin
