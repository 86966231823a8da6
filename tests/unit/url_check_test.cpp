/*
 * Checks the URL validator and the reference resolver against tables of worked cases. For a usable
 * address, checkURL must give the scheme in lower case and an empty problem; for a bad one it must
 * give an empty scheme and one fixed message naming the fault. resolveURL must read a reference
 * against a request URL, or give nothing.
 */
#include "text/url_check.h"

#include <gtest/gtest.h>

namespace marvolin {
namespace {

TEST(CheckURL, NamesTheSchemeOrTheFault) {
  // An upper-case scheme comes back lower case (HTTP gives http). An empty port after the colon
  // passes, while 99999 or 8a give the same port message.
  const struct {
    const char* url;
    const char* scheme;
    const char* problem;
  } cases[] = {
      {"https://api.example.nl/v2/a?b=c", "https", ""},
      {"HTTP://Host:8080/", "http", ""},
      {"ftp://files.example/", "ftp", ""},
      {"http://[::1]:9000/x", "http", ""},
      {"http://host:/x", "http", ""},
      {"", "", "Bad scheme"},
      {"example.com/x", "", "Bad scheme"},
      {"ht_tp://x", "", "Bad scheme"},
      {"mailto:x", "", "Unsupported number of slashes following scheme"},
      {"http:/x", "", "Unsupported number of slashes following scheme"},
      {"http://", "", "No host part in the URL"},
      {"http://user@/x", "", "No host part in the URL"},
      {"http://exa mple.com/", "", "Bad hostname"},
      {"http://[::1/", "", "Bad IPv6 address"},
      {"http://[::1]x/", "", "Bad IPv6 address"},
      {"http://host:99999/", "", "Port number was not a decimal number between 0 and 65535"},
      {"http://host:8a/", "", "Port number was not a decimal number between 0 and 65535"},
      {"http://host/pa th", "", "Bad path"},
      {"http://host/a\nb", "", "Bad path"},
  };
  for (const auto& c : cases) {
    // A bad URL leaves the scheme empty even when its scheme part reads fine, as in http:/x.
    const urlCheck got = checkURL(c.url);
    EXPECT_EQ(got.scheme, c.scheme) << c.url;
    EXPECT_EQ(got.problem, c.problem) << c.url;
  }
}

TEST(ResolveURL, ReadsALocationRelativeToTheRequest) {
  // The base has a port, query and fragment. A reference with no path keeps the base path, ?z
  // swaps only the query, and no result keeps a fragment, neither the base's #f nor the
  // reference's.
  const char* base = "http://h:8/a/b/c?q=1#f";
  const struct {
    const char* reference;
    const char* resolved;
  } cases[] = {
      {"/x", "http://h:8/x"},
      {"x", "http://h:8/a/b/x"},
      {"../x", "http://h:8/a/x"},
      {"./x/", "http://h:8/a/b/x/"},
      {"..", "http://h:8/a/"},
      {"../../../../x", "http://h:8/x"},
      {"/a/./b/../c", "http://h:8/a/c"},
      {"?z", "http://h:8/a/b/c?z"},
      {"x?y#z", "http://h:8/a/b/x?y"},
      {"#g", "http://h:8/a/b/c?q=1"},
      {"//o.rg/p", "http://o.rg/p"},
      {"//o.rg", "http://o.rg/"},
      {"https://e.x/y/../z?1#2", "https://e.x/z?1"},
  };
  // Dot segments that climb above the root stop there, so ../../../../x from /a/b/c gives /x.
  for (const auto& c : cases) {
    EXPECT_EQ(resolveURL(base, c.reference), std::optional<std::string>(c.resolved)) << c.reference;
  }
  // An empty reference and a base without a scheme both give nullopt rather than a URL.
  EXPECT_EQ(resolveURL(base, ""), std::nullopt);
  EXPECT_EQ(resolveURL("no-scheme/x", "/y"), std::nullopt);
}

}  // namespace
}  // namespace marvolin
