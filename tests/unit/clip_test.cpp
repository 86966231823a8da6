#include "text/clip.h"

#include <gtest/gtest.h>

#include <string>

namespace marvolin {
namespace {

TEST(Clip, CutsAtACharacterBoundaryAndMarksTheCut) {
  const std::string e = "\xC3\xA9";  // é, two bytes
  const struct {
    std::string text;
    std::size_t limit;
    std::string front, back;  // clipped, clippedFront
  } cases[] = {
      {"", 4, "", ""},
      {"abcd", 4, "abcd", "abcd"},
      {"abcde", 4, "abcd\u2026", "\u2026bcde"},
      // A character that straddles the limit is left out whole.
      {"abc" + e + "xyz", 4, "abc\u2026", "\u2026" + std::string("xyz")},
      {e + e + e, 3, e + "\u2026", "\u2026" + e},
      // Bytes that are no UTF-8 move the cut by at most three bytes.
      {std::string(10, '\x80'), 4, "\x80\u2026", "\u2026\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clipped(c.text, c.limit), c.front) << c.text;
    EXPECT_EQ(clippedFront(c.text, c.limit), c.back) << c.text;
  }
  EXPECT_EQ(clipped(std::string(81, 'x')), std::string(80, 'x') + "\u2026");
  EXPECT_EQ(clippedFront(std::string(80, 'x')), std::string(80, 'x'));
}

}  // namespace
}  // namespace marvolin
