// base64 over any bytes, both ways:
// - the input as text decodes exactly when it is canonical base64 (the
//   standard alphabet, "=" padding to a multiple of 4, the bits past the
//   last byte zero): what decodes encodes back to the same text, and a plain
//   reading of the digits says which texts those are;
// - the input as bytes encodes to the text a plain reading of the rules
//   gives (the processor's fast path included), base64Length long, which
//   decodes back to the bytes; encoded in pieces of a multiple of 3 bytes
//   (the last piece any size) into one buffer, it gives the same text.
// Input and output live in heap blocks of exactly their size, so that
// AddressSanitizer sees any byte read or written past them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json_reference.h"
#include "text/base64.h"

namespace {

constexpr std::string_view kDigits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes to four digits at a time; the last one or two bytes padded
// with zero bits and "=".
std::string plainEncode(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = group << 8 | (k < count ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out += k <= count ? kDigits[group >> (18 - 6 * k) & 63] : '=';
    }
  }
  return out;
}

// Whether `text` is canonical base64: its digits, read 6 bits each into
// whole bytes (the bits left over dropped), encode back to the text itself.
bool plainCanonical(std::string_view text) {
  const std::size_t digits = std::min(text.find('='), text.size());
  std::string bytes;
  std::uint32_t bits = 0;
  int held = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const std::size_t value = kDigits.find(text[i]);
    if (value == std::string_view::npos) return false;
    bits = (bits << 6 | static_cast<std::uint32_t>(value)) & 0xFFFF;
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes += static_cast<char>(bits >> held & 0xFF);
    }
  }
  return plainEncode(bytes) == text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::unique_ptr<char[]> copy(new char[size]);
  std::copy(data, data + size, copy.get());
  const std::string_view input(copy.get(), size);

  const std::optional<std::string> decoded = marvolin::decodeBase64(input);
  FUZZ_CHECK(decoded.has_value() == plainCanonical(input));
  if (decoded) FUZZ_CHECK(marvolin::base64(*decoded) == input);

  const std::string encoded = marvolin::base64(input);
  FUZZ_CHECK(encoded.size() == marvolin::base64Length(size));
  FUZZ_CHECK(encoded == plainEncode(input));
  FUZZ_CHECK(marvolin::decodeBase64(encoded) == input);

  // In pieces, into a block of exactly the text's size.
  const std::unique_ptr<char[]> out(new char[encoded.size()]);
  fuzzcheck::choices pick(data, size);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t rest = size - done;
    const std::size_t piece =
        std::min<std::size_t>(3 * (1 + pick.next(static_cast<unsigned>(rest / 3 + 1))), rest);
    marvolin::encodeBase64(input.substr(done, piece), out.get() + done / 3 * 4);
    done += piece;
  }
  FUZZ_CHECK(std::string_view(out.get(), encoded.size()) == encoded);
  return 0;
}
