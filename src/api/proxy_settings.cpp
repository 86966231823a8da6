/*
 * Reads proxy settings from environment variables and proxy URLs for a transport that must choose
 * its proxy itself. proxyVariable and noProxyVariable pick which variable's value counts,
 * bypassesProxy decides from the no_proxy list whether a host is reached directly, and
 * readProxyURL splits a proxy URL into server, user and password, or returns a problem sentence
 * instead. The environment is reached only through the lookup passed in.
 */
#include "api/proxy_settings.h"

#include <charconv>
#include <utility>

#include "api/header_lines.h"
#include "text/ascii.h"

namespace marvolin {
namespace {

// Both refusals in readProxyURL come through here, so a returned address carries either a problem
// or a server, not both.
proxyAddress refused(std::string problem) {
  proxyAddress address;
  address.problem = std::move(problem);
  return address;
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int value = 0;
    // A '%' is decoded only when the two characters after it read completely as one base-16
    // number; otherwise it is kept as typed, so '%zz' and a trailing '%4' pass through unchanged,
    // while 'a%3Ab' gives 'a:b'.
    if (text[i] == '%' && i + 2 < text.size() &&
        std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr ==
            text.data() + i + 3) {
      out += static_cast<char>(value);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string proxyVariable(bool https, const environmentLookup& lookup) {
  std::string value = lookup(https ? "https_proxy" : "http_proxy");
  if (value.empty() && https) value = lookup("HTTPS_PROXY");
  if (value.empty()) value = lookup("all_proxy");
  if (value.empty()) value = lookup("ALL_PROXY");
  return value;
}

std::string noProxyVariable(const environmentLookup& lookup) {
  std::string value = lookup("no_proxy");
  if (value.empty()) value = lookup("NO_PROXY");
  return value;
}

bool bypassesProxy(std::string_view host, std::string_view list) {
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  while (!list.empty()) {
    const auto comma = list.find(',');
    std::string_view entry = trimmedBlanks(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (entry == "*") return true;
    while (entry.starts_with('.')) entry.remove_prefix(1);
    while (entry.ends_with('.')) entry.remove_suffix(1);
    if (entry.empty() || entry.size() > host.size()) continue;
    const std::string_view tail = host.substr(host.size() - entry.size());
    if (!equalFoldASCII(tail, entry)) continue;
    // The match must end the host and begin at a label: the entry 'example.nl' accepts
    // 'example.nl' and 'api.example.nl', but not 'badexample.nl', where the character before the
    // match is 'd'.
    if (entry.size() == host.size() || host[host.size() - entry.size() - 1] == '.') return true;
  }
  return false;
}

proxyAddress readProxyURL(std::string_view url) {
  std::string_view rest = url;
  if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) {
    if (!equalFoldASCII(rest.substr(0, scheme), "http")) {
      return refused("Unsupported proxy scheme for '" + std::string(url) +
                     "': only http:// proxies can be used on Windows");
    }
    rest.remove_prefix(scheme + 3);
  }
  rest = rest.substr(0, rest.find('/'));
  proxyAddress address;
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
    const std::string_view credentials = rest.substr(0, at);
    const auto colon = credentials.find(':');
    address.user = percentDecoded(credentials.substr(0, colon));
    if (colon != std::string_view::npos) {
      address.password = percentDecoded(credentials.substr(colon + 1));
    }
    rest.remove_prefix(at + 1);
  }
  if (rest.empty()) return refused("Could not resolve proxy: (no host in the proxy variable)");
  // A bracketed IPv6 host has a port only after ']:', any other host after any colon: '[::1]'
  // becomes '[::1]:1080', and 'proxy:3128' stays as it is.
  const bool hasPort = rest.starts_with('[') ? rest.find("]:") != std::string_view::npos
                                             : rest.find(':') != std::string_view::npos;
  address.server = rest;
  if (!hasPort) address.server += ":1080";
  return address;
}

}  // namespace marvolin
