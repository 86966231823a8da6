#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace marvolin {
namespace {

// The examples of FIPS 180-4, and lengths around the 56 bytes after which
// the padding takes a block of its own.
TEST(Sha256, KnownDigests) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
  };
  for (const auto& [bytes, digest] : cases) EXPECT_EQ(sha256Hex(bytes), digest) << bytes.size();
}

TEST(Sha256, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7 % 256);
  const std::string whole = sha256Hex(bytes);
  for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 999u}) {
    sha256Hasher hasher;
    hasher.update(std::string_view());  // nothing, from nowhere
    for (std::size_t pos = 0; pos < bytes.size(); pos += piece) {
      hasher.update(std::string_view(bytes).substr(pos, piece));
    }
    EXPECT_EQ(hasher.hexDigest(), whole) << piece;
  }
}

}  // namespace
}  // namespace marvolin
