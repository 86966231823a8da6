// Escaping of the path that "api" sends as typed.
#include "text/raw_path.h"

#include <gtest/gtest.h>

namespace marvolin {
namespace {

TEST(EscapeRawPath, EscapesOnlyWhatCannotGoOutAsTyped) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"/mailboxes", "/mailboxes"},
      // Every other printable ASCII character stays, "[", "]" and "?" included.
      {"/AZaz09-._~!$&'()*+,;=:@[]/?", "/AZaz09-._~!$&'()*+,;=:@[]/?"},
      {"/../a/./b/..", "/../a/./b/.."},
      {"/a b", "/a%20b"},
      {"/x?q=a b&r=[1]", "/x?q=a%20b&r=[1]"},
      {"/\xC3\xA9", "/%C3%A9"},  // é, byte by byte
      {"\x80\xFF", "%80%FF"},
      {std::string("\0\t\n\x1F\x7F", 5), "%00%09%0A%1F%7F"},
      {"/a#b?c#d", "/a%23b?c%23d"},
      {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
      // Escapes stay in the letter case typed; a "%" that starts none is escaped.
      {"/a%2Fb%2fc%aB", "/a%2Fb%2fc%aB"},
      {"100%", "100%25"},
      {"/%4", "/%254"},
      {"/%G1%1G", "/%25G1%251G"},
      {"%%41", "%25%41"},
      {"%2%41", "%252%41"},
      {"%25", "%25"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapeRawPath(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace marvolin
