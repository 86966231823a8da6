#include "text/base64.h"

#include <cstdint>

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

}  // namespace

void encodeBase64(std::string_view bytes, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t whole = bytes.size() / 3 * 3;
  for (std::size_t i = 0; i < whole; i += 3, out += 4) {
    const unsigned group = unsigned{in[i]} << 16 | unsigned{in[i + 1]} << 8 | in[i + 2];
    const char* high = kPairs.pair[group >> 12];
    const char* low = kPairs.pair[group & 0xFFF];
    out[0] = high[0];
    out[1] = high[1];
    out[2] = low[0];
    out[3] = low[1];
  }
  const std::size_t rest = bytes.size() - whole;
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
