#include "text/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace marvolin {
namespace {

TEST(Quote, EscapesWhatIsNotPrintable) {
  const struct {
    std::string in;
    std::string want;
  } cases[] = {
      {"", R"("")"},
      {"https://download.marvolin.nl", R"("https://download.marvolin.nl")"},
      {"a \"b\" c\\d", R"("a \"b\" c\\d")"},
      {"é en ß", "\"é en ß\""},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x01\x1b", 3), R"("\x00\x01\x1b")"},
      {"\x7f", R"("\x7f")"},
      {"a\xff"
       "b",
       R"("a\xffb")"},
      {"\xc3", R"("\xc3")"},                         // sequence cut short
      {"\xc0\x80", R"("\xc0\x80")"},                 // overlong form
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},         // surrogate
      {"\xc2\x85", R"("\u0085")"},                   // C1 control
      {"\xc2\xa0", R"("\u00a0")"},                   // no-break space
      {"\xe2\x80\xa8", R"("\u2028")"},               // line separator
      {"\xe2\x80\x8b", R"("\u200b")"},               // zero-width space (format)
      {"\xe3\x80\x80", R"("\u3000")"},               // ideographic space
      {"\xef\xbb\xbf", R"("\ufeff")"},               // byte order mark
      {"\xee\x80\x80", R"("\ue000")"},               // private use
      {"\xcd\xb8", R"("\u0378")"},                   // unassigned
      {"e\xcc\x81", "\"e\xcc\x81\""},                // combining accent stays
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},          // a real U+FFFD stays
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // emoji stays
      {"\xf4\x8f\xbf\xbf", R"("\U0010ffff")"},       // private use above U+FFFF
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},       // language tag (format)
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.in), c.want) << c.want;
}

TEST(IsPrintable, FollowsTheBoundariesOfTheRangeTable) {
  const struct {
    char32_t cp;
    bool want;
  } cases[] = {
      {0x1F, false},   {0x20, true},    {0x7E, true},     {0x7F, false},     {0x9F, false},
      {0xA0, false},   {0xA1, true},    {0xAC, true},     {0xAD, false},     {0xAE, true},
      {0x0377, true},  {0x0378, false}, {0xFFFD, true},   {0xFFFE, false},   {0x10000, true},
      {0xE0100, true}, {0xE01EF, true}, {0xE01F0, false}, {0x10FFFF, false}, {0x110000, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isPrintable(c.cp), c.want) << std::hex << static_cast<unsigned>(c.cp);
  }
}

}  // namespace
}  // namespace marvolin
