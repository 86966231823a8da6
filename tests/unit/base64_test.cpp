/*
 * Checks the base64 encoder and decoder against known padded encodings. It checks that
 * base64Length agrees with the encoder's output, and that encoding in pieces of whole three-byte
 * groups into one shared buffer gives the same text as encoding the whole. It checks that every
 * input length up to 100 round-trips. It also checks that the decoder refuses text that is
 * unpadded, over-padded, non-canonical, broken by whitespace or written in the URL alphabet.
 */
#include "text/base64.h"

#include <gtest/gtest.h>

namespace marvolin {
namespace {

TEST(Base64, EncodesWithPaddingAndTheStandardAlphabet) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/"},
      {std::string("\0\0", 2), "AAA="},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64(bytes), text) << bytes;
    // base64Length must give the encoded size exactly: "foob" is 4 bytes, so two groups of four
    // characters, 8 in all, "Zm9vYg==".
    EXPECT_EQ(base64Length(bytes.size()), text.size());
  }
}

TEST(Base64, PiecesOfWholeGroupsGiveTheTextOfTheWhole) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7 % 256);
  const std::string whole = base64(bytes);
  // Each piece size is a multiple of three, so only the last piece can need padding; 3000 is
  // longer than the input, so the whole goes in one call.
  for (std::size_t piece : {3u, 6u, 999u, 3000u}) {
    std::string out(base64Length(bytes.size()), '?');
    char* next = out.data();
    for (std::size_t pos = 0; pos < bytes.size(); pos += piece) {
      const std::string_view part = std::string_view(bytes).substr(pos, piece);
      encodeBase64(part, next);
      // encodeBase64 writes at the caller's pointer; advancing by base64Length of the part makes
      // the next piece follow without a gap.
      next += base64Length(part.size());
    }
    EXPECT_EQ(out, whole) << piece;
  }
}

TEST(Base64, EveryLengthDecodesToItsBytes) {
  // Long and short inputs take different ways through the encoder.
  for (std::size_t size = 0; size <= 100; ++size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 97 + size) % 256);
    EXPECT_EQ(decodeBase64(base64(bytes)), bytes) << size;
  }
}

TEST(DecodeBase64, TakesOnlyStandardPaddedText) {
  EXPECT_EQ(decodeBase64(""), "");
  EXPECT_EQ(decodeBase64("YQ=="), "a");
  EXPECT_EQ(decodeBase64("YWI="), "ab");
  EXPECT_EQ(decodeBase64("YWJj"), "abc");
  EXPECT_EQ(decodeBase64("+/8="), "\xfb\xff");
  // "YR==" and "YWJ=" leave nonzero bits in the unused tail of their last character, so they are
  // refused even though the padding count is right.
  for (const char* text : {"YQ", "YQ=", "YQ===", "Y===", "YR==", "YWJ=", "YW\nJj", "YW Jj",
                           "-_8=", "YQ==YQ==", "=YWJ"}) {
    EXPECT_EQ(decodeBase64(text), std::nullopt) << text;
  }
  const std::string bytes = "\x00\x01\xfe\xffmarvolin";
  EXPECT_EQ(decodeBase64(base64(bytes)), bytes);
}

}  // namespace
}  // namespace marvolin
