// Control characters in text from the service, as they are shown to people.
#include "text/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace marvolin {
namespace {

using namespace std::string_literals;

TEST(ShownText, EveryC0ControlAndDELInCaretNotation) {
  for (int c = 0; c < 0x20; ++c) {
    const std::string expected = "a^"s + static_cast<char>('@' + c) + "b";
    EXPECT_EQ(shownText("a"s + static_cast<char>(c) + "b"), expected) << "byte " << c;
  }
  EXPECT_EQ(shownText("a\177b"), "a^?b");
}

TEST(ShownText, EveryC1ControlAsReplacementCharacter) {
  for (char32_t c = 0x80; c <= 0x9F; ++c) {
    const std::string encoded = {'\xC2', static_cast<char>(c & 0xFF)};
    EXPECT_EQ(shownText("a" + encoded + "b"), "a\uFFFDb") << "U+" << std::hex << +c;
  }
}

TEST(ShownText, EveryBidirectionalControlAsReplacementCharacter) {
  for (const char32_t c :
       {0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069}) {
    const std::string encoded = {'\xE2', static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                                 static_cast<char>(0x80 | (c & 0x3F))};
    EXPECT_EQ(shownText("a" + encoded + "b"), "a\uFFFDb") << "U+" << std::hex << +c;
  }
}

TEST(ShownText, Cases) {
  const struct {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"empty", "", ""},
      {"plain text", "Zoë € 1.234,50 ~", "Zoë € 1.234,50 ~"},
      {"characters next to the C1 block", "\u00A0\u00FF\u0100", "\u00A0\u00FF\u0100"},
      {"escape sequence", "\x1B[31mRED\x1B[0m", "^[[31mRED^[[0m"},
      {"line breaks and tabs", "a\r\n\tb\n", "a^M^J^Ib^J"},
      {"NUL in the middle", "a\0b"s, "a^@b"},
      {"control at either end", "\033a\a", "^[a^G"},
      {"8-bit CSI as UTF-8", "\u009B2J", "\uFFFD2J"},
      {"characters next to the bidirectional controls", "\u2029\u202F\u2065\u206A",
       "\u2029\u202F\u2065\u206A"},
      {"right-to-left override reversing a name", "factuur\u202Efdp.exe", "factuur\uFFFDfdp.exe"},
      {"invalid UTF-8 stays as it is", "a\xFF\x9B\xC3(", "a\xFF\x9B\xC3("},
      {"invalid UTF-8 next to a control", "\xC2\x1B", "\xC2^["},
  };
  for (const auto& c : cases) EXPECT_EQ(shownText(c.text), c.shown) << c.name;
}

}  // namespace
}  // namespace marvolin
