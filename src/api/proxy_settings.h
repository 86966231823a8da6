#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace marvolin {

// The proxy that the environment's variables name, read as libcurl reads
// them on Linux. The Windows transport, which must choose its proxy itself,
// reads them with these functions; on Linux libcurl reads them on its own.

// The value of the environment variable `name`; "" when it is unset or empty
// (environmentValue in the program, a table in the tests).
using environmentLookup = std::function<std::string(const char* name)>;

// The proxy URL named for a request over https (or plain http): https_proxy,
// else HTTPS_PROXY, for https; http_proxy (never HTTP_PROXY) for http; then
// all_proxy, else ALL_PROXY. "" when none is set. (Windows' variable names
// ignore letter case, so there each of them also reads its other spelling.)
std::string proxyVariable(bool https, const environmentLookup& lookup);

// The list of hosts reached without a proxy: no_proxy, else NO_PROXY.
std::string noProxyVariable(const environmentLookup& lookup);

// Whether `host` (a host name or IP address without port or brackets) is
// reached directly by the no_proxy list `list`: entries separated by commas,
// blanks around them ignored; "*" names every host, any other entry the host
// of that name or one below it ("example.nl" and ".example.nl" both name
// example.nl and api.example.nl), in any letter case; a final dot of the
// host or an entry makes no difference.
bool bypassesProxy(std::string_view host, std::string_view list);

// A proxy URL "[http://][user[:password]@]host[:port][/...]" read, or why it
// cannot be used: `problem` is then an English sentence, and the rest empty.
struct proxyAddress {
  std::string server;    // "host:port"; 1080 when the URL names no port, as libcurl assumes
  std::string user;      // percent-escapes decoded; "" when the URL names none
  std::string password;  // percent-escapes decoded
  std::string problem;
};
// Only http:// proxies are read (a URL without a scheme names one): the
// Windows transport cannot speak to any other kind.
proxyAddress readProxyURL(std::string_view url);

}  // namespace marvolin
