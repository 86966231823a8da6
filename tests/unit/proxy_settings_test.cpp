#include "api/proxy_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "text/url_parts.h"

namespace marvolin {
namespace {

using variables = std::map<std::string, std::string>;

environmentLookup lookupIn(const variables& set) {
  return [&set](const char* name) {
    const auto found = set.find(name);
    return found == set.end() ? std::string() : found->second;
  };
}

TEST(ProxyVariable, TheSchemesOwnVariableWinsThenAllProxy) {
  const struct {
    variables set;
    bool https;
    const char* proxy;
  } cases[] = {
      {{{"https_proxy", "s"}, {"HTTPS_PROXY", "S"}, {"all_proxy", "a"}}, true, "s"},
      {{{"HTTPS_PROXY", "S"}, {"all_proxy", "a"}}, true, "S"},
      {{{"https_proxy", ""}, {"HTTPS_PROXY", "S"}}, true, "S"},
      {{{"http_proxy", "h"}, {"all_proxy", "a"}}, true, "a"},
      {{{"http_proxy", "h"}, {"https_proxy", "s"}, {"all_proxy", "a"}}, false, "h"},
      // Only the lower-case spelling names a proxy for plain http.
      {{{"HTTP_PROXY", "H"}, {"ALL_PROXY", "A"}}, false, "A"},
      {{{"https_proxy", "s"}, {"ALL_PROXY", "A"}}, false, "A"},
      {{{"all_proxy", "a"}, {"ALL_PROXY", "A"}}, false, "a"},
      {{{"all_proxy", "a"}, {"ALL_PROXY", "A"}}, true, "a"},
      {{{"ALL_PROXY", "A"}}, true, "A"},
      {{{"HTTP_PROXY", "H"}}, false, ""},
      {{}, true, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(proxyVariable(c.https, lookupIn(c.set)), c.proxy)
        << (c.https ? "https" : "http") << ", expected " << c.proxy;
  }
}

TEST(ProxyVariable, NoProxyIsReadInEitherSpelling) {
  EXPECT_EQ(noProxyVariable(lookupIn({{"no_proxy", "a"}, {"NO_PROXY", "A"}})), "a");
  EXPECT_EQ(noProxyVariable(lookupIn({{"no_proxy", ""}, {"NO_PROXY", "A"}})), "A");
  EXPECT_EQ(noProxyVariable(lookupIn({})), "");
}

TEST(BypassesProxy, MatchesTheHostOrADomainAboveIt) {
  const struct {
    const char* host;
    const char* list;
    bool direct;
  } cases[] = {
      {"api.example.nl", "*", true},
      {"api.example.nl", "other.nl, *", true},
      {"api.example.nl", "api.example.nl", true},
      {"api.example.nl", "example.nl", true},
      {"api.example.nl", ".example.nl", true},
      {"example.nl", ".example.nl", true},
      {"API.Example.NL", "example.NL", true},
      {"api.example.nl.", "example.nl.", true},
      {"api.example.nl", "localhost,  example.nl ,", true},
      {"api.example.nl", ",,\texample.nl\t", true},
      {"10.0.0.7", "10.0.0.7", true},
      {"::1", "localhost,::1", true},
      // Only whole labels: the entry must end at a dot of the host.
      {"api.example.nl", "ample.nl", false},
      {"example.nl", "api.example.nl", false},
      {"api.example.nl", "example.n", false},
      // An entry names a host, never a host and port.
      {"api.example.nl", "example.nl:443", false},
      // "*" stands alone; it is no pattern.
      {"api.example.nl", "*.example.nl", false},
      // Spaces do not separate entries.
      {"api.example.nl", "localhost example.nl", false},
      {"api.example.nl", "", false},
      {"api.example.nl", " , . ,", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bypassesProxy(c.host, c.list), c.direct) << c.host << " in \"" << c.list << '"';
  }
}

TEST(BypassesProxy, ComparesTheRequestsHostWithoutItsPort) {
  // As the transport asks: the host of the request's URL.
  EXPECT_TRUE(bypassesProxy(hostOf("https://api.example.nl:8443/v2"), "example.nl"));
  EXPECT_TRUE(bypassesProxy(hostOf("http://[::1]:9000/"), "::1"));
}

TEST(ReadProxyURL, ReadsServerAndCredentials) {
  const struct {
    const char* url;
    const char* server;
    const char* user;
    const char* password;
  } cases[] = {
      {"proxy.local:3128", "proxy.local:3128", "", ""},
      {"http://proxy.local:3128/", "proxy.local:3128", "", ""},
      {"HTTP://proxy.local", "proxy.local:1080", "", ""},
      {"proxy.local", "proxy.local:1080", "", ""},
      {"proxy.local/some/path", "proxy.local:1080", "", ""},
      {"[::1]:3128", "[::1]:3128", "", ""},
      {"http://[::1]/", "[::1]:1080", "", ""},
      {"http://jan:geheim@proxy:8080", "proxy:8080", "jan", "geheim"},
      {"http://jan@proxy", "proxy:1080", "jan", ""},
      {"http://j%40n:p%3Aw%25rd@proxy", "proxy:1080", "j@n", "p:w%rd"},
      {"http://jan:a:b@proxy", "proxy:1080", "jan", "a:b"},
      // The last @ ends the credentials.
      {"http://jan:p@ss@proxy", "proxy:1080", "jan", "p@ss"},
      // What is no escape stays as it is.
      {"http://j%zzn:p%4@proxy", "proxy:1080", "j%zzn", "p%4"},
      {"http://%4A%61n:x@proxy", "proxy:1080", "Jan", "x"},
  };
  for (const auto& c : cases) {
    const proxyAddress got = readProxyURL(c.url);
    EXPECT_EQ(got.problem, "") << c.url;
    EXPECT_EQ(got.server, c.server) << c.url;
    EXPECT_EQ(got.user, c.user) << c.url;
    EXPECT_EQ(got.password, c.password) << c.url;
  }
}

TEST(ReadProxyURL, RefusesOtherSchemesAndAMissingHost) {
  const struct {
    const char* url;
    const char* problem;
  } cases[] = {
      {"https://proxy:443",
       "Unsupported proxy scheme for 'https://proxy:443': only http:// proxies can be used on "
       "Windows"},
      {"socks5://jan:pw@proxy:1080",
       "Unsupported proxy scheme for 'socks5://jan:pw@proxy:1080': only http:// proxies can be "
       "used on Windows"},
      {"http://", "Could not resolve proxy: (no host in the proxy variable)"},
      {"http://jan:pw@", "Could not resolve proxy: (no host in the proxy variable)"},
      {"jan:pw@/x", "Could not resolve proxy: (no host in the proxy variable)"},
  };
  for (const auto& c : cases) {
    const proxyAddress got = readProxyURL(c.url);
    EXPECT_EQ(got.problem, c.problem) << c.url;
    EXPECT_EQ(got.server, "") << c.url;
    EXPECT_EQ(got.user, "") << c.url;
  }
}

}  // namespace
}  // namespace marvolin
