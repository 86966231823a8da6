// Escaping of identifiers as path segments and of query strings.
#include <gtest/gtest.h>

#include "text/url_escape.h"

namespace marvolin {
namespace {

TEST(EscapePathSegment, KeepsOnlyTheSafeCharacters) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"AZaz09-_.~", "AZaz09-_.~"},
      {"$&+:=@", "$&+:=@"},
      {"a/b", "a%2Fb"},
      {"../x", "..%2Fx"},
      {"a b", "a%20b"},
      {";,?#%", "%3B%2C%3F%23%25"},
      {"\\\"'<>[]{}|^`!*()", "%5C%22%27%3C%3E%5B%5D%7B%7D%7C%5E%60%21%2A%28%29"},
      {"\xC3\xA9", "%C3%A9"},  // é, byte by byte
      {std::string("\0\x1F\x7F\xFF", 4), "%00%1F%7F%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapePathSegment(c.in), c.out) << c.in;
}

TEST(EncodeQuery, SortsKeysAndFormEncodes) {
  struct Case {
    queryValues in;
    std::string out;
  };
  const Case cases[] = {
      {{}, ""},
      {{{"status", {"100"}}, {"limit", {"10"}}}, "limit=10&status=100"},
      {{{"b", {"2", "1", "2"}}, {"a", {"x"}}}, "a=x&b=2&b=1&b=2"},
      {{{"q", {"a b+c&d=e/f"}}}, "q=a+b%2Bc%26d%3De%2Ff"},
      {{{"k y", {"~-_.", "\xC3\xA9", ""}}}, "k+y=~-_.&k+y=%C3%A9&k+y="},
      {{{"Z", {"1"}}, {"a", {"2"}}}, "Z=1&a=2"},  // byte order: upper case first
      {{{"none", {}}}, ""},                       // a key without values gives no pair
  };
  for (const auto& c : cases) EXPECT_EQ(encodeQuery(c.in), c.out);
}

}  // namespace
}  // namespace marvolin
