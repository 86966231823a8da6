#include "update/ed25519.h"

#include <gtest/gtest.h>

#include <string>

namespace marvolin {
namespace {

// The bytes that `hex` (two digits a byte) stands for.
std::string fromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return bytes;
}

// A message longer than 64 KiB: byte i is i * 7 modulo 256.
std::string longMessage() {
  std::string bytes(100000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 256);
  return bytes;
}

// The first examples of RFC 8032 (section 7.1), then longMessage() signed by
// the first example's key (with OpenSSL): key, message, signature.
struct example {
  std::string key, message, signature;
};
const example kExamples[] = {
    {fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"), "",
     fromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc6"
             "1e39701cf9b46bd25bf5f0595bbe24655141438e7a100b")},
    {fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"), fromHex("72"),
     fromHex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e45"
             "8f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00")},
    {fromHex("fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025"), fromHex("af82"),
     fromHex("6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae"
             "67f760984dc6594a7c15e9716ed28dc027beceea1ec40a")},
    {fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"), longMessage(),
     fromHex("96dd204f331007174a5b2390c9444c42039bb31884c26b671886be7a79b1a5de3d6aef72848dd90bcc"
             "d893f341a4faba79538135a2dbacf40767e779517f4206")},
};

std::string withBitFlipped(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 1);
  return bytes;
}

TEST(Ed25519, TheExamplesVerifyAndNothingElseDoes) {
  const std::size_t count = std::size(kExamples);
  for (std::size_t i = 0; i < count; ++i) {
    const example& e = kExamples[i];
    SCOPED_TRACE(i);
    EXPECT_TRUE(verifyEd25519(e.key, e.signature, e.message));
    EXPECT_FALSE(verifyEd25519(e.key, e.signature, e.message + "x"));
    if (!e.message.empty()) {
      EXPECT_FALSE(verifyEd25519(e.key, e.signature, withBitFlipped(e.message, 0)));
    }
    // R, then S, then the key changed in one bit; the key of another example.
    EXPECT_FALSE(verifyEd25519(e.key, withBitFlipped(e.signature, 0), e.message));
    EXPECT_FALSE(verifyEd25519(e.key, withBitFlipped(e.signature, 40), e.message));
    EXPECT_FALSE(verifyEd25519(withBitFlipped(e.key, 0), e.signature, e.message));
    EXPECT_FALSE(verifyEd25519(kExamples[i == 1 ? 2 : 1].key, e.signature, e.message));
  }
}

// S + L in place of S, with L the order of the group: the same point
// arithmetic holds, but only S below L is a signature.
TEST(Ed25519, ASignatureWithSOutsideTheGroupOrderDoesNotVerify) {
  const std::string order =
      fromHex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  for (const example& e : kExamples) {
    std::string signature = e.signature;
    unsigned carry = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
      const unsigned sum = static_cast<unsigned char>(signature[32 + i]) +
                           static_cast<unsigned char>(order[i]) + carry;
      signature[32 + i] = static_cast<char>(sum & 0xff);
      carry = sum >> 8;
    }
    EXPECT_FALSE(verifyEd25519(e.key, signature, e.message)) << e.message.size();
  }
}

TEST(Ed25519, KeysAndSignaturesOfAnotherSizeNeverVerify) {
  const example& e = kExamples[1];
  EXPECT_FALSE(verifyEd25519(e.key.substr(1), e.signature, e.message));
  EXPECT_FALSE(verifyEd25519(e.key + '\0', e.signature, e.message));
  EXPECT_FALSE(verifyEd25519(e.key, e.signature.substr(0, 63), e.message));
  EXPECT_FALSE(verifyEd25519(e.key, e.signature + '\0', e.message));
  EXPECT_FALSE(verifyEd25519("", "", e.message));
}

}  // namespace
}  // namespace marvolin
