/*
 * Cuts host pieces out of address strings by slicing views, without copying or checking them, so
 * every result points into the caller's string.
 */
#include "text/url_parts.h"

#include "text/ascii.h"

namespace marvolin {

std::string_view hostWithPortOf(std::string_view address) {
  if (const auto scheme = address.find("://"); scheme != std::string_view::npos) {
    address.remove_prefix(scheme + 3);
  }
  // The path, query and fragment are cut before looking for '@', so an '@' in them is not taken as
  // the end of a user part.
  address = address.substr(0, address.find_first_of("/?#"));
  if (const auto at = address.rfind('@'); at != std::string_view::npos) {
    address.remove_prefix(at + 1);
  }
  return address;
}

std::string_view hostOf(std::string_view address) {
  address = hostWithPortOf(address);
  if (address.starts_with('[')) {  // IPv6 literal
    const auto close = address.find(']');
    // With no ']', everything after '[' is returned.
    return address.substr(1, close == std::string_view::npos ? close : close - 1);
  }
  // With no colon, the whole host is returned.
  return address.substr(0, address.find(':'));
}

bool hasScheme(std::string_view address, std::string_view scheme) {
  // The size check comes first, so substr never yields a shorter prefix that could compare equal.
  return address.size() >= scheme.size() &&
         equalFoldASCII(address.substr(0, scheme.size()), scheme);
}

}  // namespace marvolin
