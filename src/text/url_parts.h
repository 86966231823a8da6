#pragma once

#include <string_view>

namespace marvolin {

// The host name of an address such as "https://user@host:port/path": no
// scheme, user, port or path; an IPv6 literal without its brackets.
std::string_view hostOf(std::string_view address);

// The host of an address with its port when the address names one
// ("localhost:8443", "[::1]:9000", "example.org"), as written: no scheme,
// user or path. Two addresses are on the same host when these are equal
// regardless of letter case.
std::string_view hostWithPortOf(std::string_view address);

// Whether `address` begins with `scheme` ("https://", lower case), in any
// letter case.
bool hasScheme(std::string_view address, std::string_view scheme);

}  // namespace marvolin
