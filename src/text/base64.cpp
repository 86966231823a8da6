#include "text/base64.h"

#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <tmmintrin.h>
#define MARVOLIN_BASE64_SSSE3 1
#endif

namespace marvolin {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two digits of every 12-bit value, so that three bytes take two look-ups
// instead of four: large files are encoded while they are sent.
struct digitPairs {
  char pair[4096][2];
  constexpr digitPairs() : pair{} {
    for (unsigned value = 0; value < 4096; ++value) {
      pair[value][0] = alphabet[value >> 6];
      pair[value][1] = alphabet[value & 63];
    }
  }
};
constexpr digitPairs kPairs;

#ifdef MARVOLIN_BASE64_SSSE3
// Twelve bytes at a time with SSSE3's byte shuffle, where the processor has
// it (every x86-64 one of the last 15 years): a file is encoded about four
// times as fast as with the table, as fast as it can be sent.
bool haveSSSE3() {
  static const bool have = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_SSSE3) != 0;
  }();
  return have;
}

// Encodes groups of 12 bytes while 16 can be read; returns the bytes done.
__attribute__((target("ssse3"))) std::size_t encodeWithSSSE3(const unsigned char* in,
                                                             std::size_t size, char* out) {
  std::size_t done = 0;
  for (; size - done >= 16; done += 12, out += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
    // Each group of 3 bytes into a 32-bit lane as b1 b0 b2 b1, then its four
    // 6-bit values moved into bytes of their own.
    v = _mm_shuffle_epi8(v, _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1));
    const __m128i high =
        _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
    const __m128i low =
        _mm_mullo_epi16(_mm_and_si128(v, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
    const __m128i values = _mm_or_si128(high, low);
    // Value to digit: the offset of its range ("A", "a", "0", "+", "/")
    // looked up by a small index computed from the value.
    __m128i index = _mm_subs_epu8(values, _mm_set1_epi8(51));
    index = _mm_sub_epi8(index, _mm_cmpgt_epi8(values, _mm_set1_epi8(25)));
    const __m128i offsets =
        _mm_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
    const __m128i digits = _mm_add_epi8(values, _mm_shuffle_epi8(offsets, index));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), digits);
  }
  return done;
}
#endif

}  // namespace

void encodeBase64(std::string_view bytes, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
#ifdef MARVOLIN_BASE64_SSSE3
  if (haveSSSE3()) {
    const std::size_t done = encodeWithSSSE3(in, size, out);
    in += done;
    size -= done;
    out += done / 3 * 4;
  }
#endif
  const std::size_t whole = size / 3 * 3;
  for (std::size_t i = 0; i < whole; i += 3, out += 4) {
    const unsigned group = unsigned{in[i]} << 16 | unsigned{in[i + 1]} << 8 | in[i + 2];
    const char* high = kPairs.pair[group >> 12];
    const char* low = kPairs.pair[group & 0xFFF];
    out[0] = high[0];
    out[1] = high[1];
    out[2] = low[0];
    out[3] = low[1];
  }
  const std::size_t rest = size - whole;
  if (rest == 0) return;
  const unsigned a = in[whole];
  const unsigned b = rest == 2 ? in[whole + 1] : 0;
  const unsigned group = a << 16 | b << 8;
  out[0] = alphabet[group >> 18 & 63];
  out[1] = alphabet[group >> 12 & 63];
  out[2] = rest == 2 ? alphabet[group >> 6 & 63] : '=';
  out[3] = '=';
}

std::string base64(std::string_view bytes) {
  std::string out(base64Length(bytes.size()), '\0');
  encodeBase64(bytes, out.data());
  return out;
}

namespace {

// The value of a base64 digit; -1 for any other byte.
int digitValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    const int value = digitValue(text[i]);
    if (value < 0) return std::nullopt;
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      bytes += static_cast<char>(bits >> 16 & 0xFF);
      bytes += static_cast<char>(bits >> 8 & 0xFF);
      bytes += static_cast<char>(bits & 0xFF);
      bits = 0;
      count = 0;
    }
  }
  // The last group: 3 digits make 2 bytes, 2 make 1; bits beyond them must
  // be zero, so that each text stands for one byte string only.
  if (count == 3) {
    if ((bits & 0x3) != 0) return std::nullopt;
    bytes += static_cast<char>(bits >> 10 & 0xFF);
    bytes += static_cast<char>(bits >> 2 & 0xFF);
  } else if (count == 2) {
    if ((bits & 0xF) != 0) return std::nullopt;
    bytes += static_cast<char>(bits >> 4 & 0xFF);
  }
  return bytes;
}

}  // namespace marvolin
