/*
 * Checks and resolves absolute URLs by scanning strings, with no URL library. checkURL reads the
 * scheme, requires "//", checks the authority with problemOfHost and then only screens the rest
 * for control bytes and spaces. resolveURL first builds an absolute string from the base and the
 * reference, choosing by the form of the reference, then splits that string again with originOf
 * and pathOf and puts its path in order with withoutDotSegments. The path helpers expect text that
 * has already lost its fragment.
 */
#include "text/url_check.h"

#include <vector>

#include "text/ascii.h"

namespace marvolin {
namespace {

bool isSchemeChar(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  const bool digit = c >= '0' && c <= '9';
  // A digit is accepted even as the first character of a scheme.
  return first ? letter || digit : letter || digit || c == '+' || c == '-' || c == '.';
}

// The length of the scheme that starts `text` (up to its ':'), or 0.
std::size_t schemeLength(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isSchemeChar(text[i], i == 0)) ++i;
  return i > 0 && i < text.size() && text[i] == ':' ? i : 0;
}

bool isControlOrSpace(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b <= 0x20 || b == 0x7f;
}

std::string problemOfHost(std::string_view authority) {
  // The last '@' ends the user part, so a user part that contains '@' still leaves the host
  // behind.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view port;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return "Bad IPv6 address";
    // Between the brackets only hexadecimal digits, ':' and '.' are accepted; the grouping of an
    // IPv6 address is not checked.
    for (char c : authority.substr(1, close - 1)) {
      const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (!hex && c != ':' && c != '.') return "Bad IPv6 address";
    }
    const std::string_view rest = authority.substr(close + 1);
    // After ']' only ":port" may follow.
    if (!rest.empty() && rest.front() != ':') return "Bad IPv6 address";
    if (!rest.empty()) port = rest.substr(1);
  } else {
    const auto colon = authority.find(':');
    // With no colon, substr takes the whole authority as the host.
    const std::string_view host = authority.substr(0, colon);
    if (host.empty()) return "No host part in the URL";
    for (char c : host) {
      if (isControlOrSpace(c) ||
          std::string_view("<>\"{}|\\^`[]").find(c) != std::string_view::npos) {
        return "Bad hostname";
      }
    }
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  unsigned long value = 0;
  for (char c : port) {
    // The limit is checked after each digit, so the value cannot overflow: "70000" fails at its
    // fifth digit. An empty port, as in "host:", passes.
    if (c < '0' || c > '9' || (value = value * 10 + static_cast<unsigned long>(c - '0')) > 65535) {
      return "Port number was not a decimal number between 0 and 65535";
    }
  }
  // An empty string means the authority has no problem.
  return "";
}

// `path` with its "." and ".." segments resolved (RFC 3986, 5.2.4).
std::string withoutDotSegments(std::string_view path) {
  std::vector<std::string_view> kept;
  const bool absolute = path.starts_with('/');
  if (absolute) path.remove_prefix(1);
  bool endsInFolder = path.empty();
  while (true) {
    const auto slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    const bool last = slash == std::string_view::npos;
    // Example: "/a/b/.." keeps a, drops b, and ends in a folder, giving "/a/".
    if (segment == "..") {
      // A ".." above the root is dropped, not kept.
      if (!kept.empty()) kept.pop_back();
      endsInFolder = true;
    } else if (segment == ".") {
      endsInFolder = true;
    } else {
      kept.push_back(segment);
      endsInFolder = false;
    }
    if (last) break;
    path.remove_prefix(slash + 1);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  // Keeps the trailing slash left by a final "." or "..".
  if (endsInFolder && !kept.empty()) out += '/';
  return out;
}

std::string_view withoutFragment(std::string_view url) { return url.substr(0, url.find('#')); }

// "scheme://authority" of an absolute URL without a fragment.
std::string_view originOf(std::string_view url) {
  const std::size_t start = url.find("://");
  // The origin ends at the first '/' or '?' after "://", or takes the whole URL when neither
  // follows.
  return url.substr(0, url.find_first_of("/?", start == std::string_view::npos ? 0 : start + 3));
}

// The path of an absolute URL without a fragment ("" when it has none).
std::string_view pathOf(std::string_view url) {
  const std::string_view rest = url.substr(originOf(url).size());
  return rest.substr(0, rest.find('?'));
}

}  // namespace

urlCheck checkURL(std::string_view url) {
  const std::size_t length = schemeLength(url);
  if (length == 0) return {"", "Bad scheme"};
  std::string scheme(url.substr(0, length));
  // Returned in lower case, so callers compare schemes by exact match.
  for (char& c : scheme) c = lowerASCII(c);
  std::string_view rest = url.substr(length + 1);
  // Exactly "//" must follow the colon: "http:/x" is refused.
  if (!rest.starts_with("//")) return {"", "Unsupported number of slashes following scheme"};
  rest.remove_prefix(2);
  const auto authorityEnd = rest.find_first_of("/?#");
  if (std::string problem = problemOfHost(rest.substr(0, authorityEnd)); !problem.empty()) {
    return {"", std::move(problem)};
  }
  if (authorityEnd != std::string_view::npos) {
    // Past the authority, only control bytes and spaces are refused.
    for (char c : rest.substr(authorityEnd)) {
      if (isControlOrSpace(c)) return {"", "Bad path"};
    }
  }
  return {std::move(scheme), ""};
}

std::optional<std::string> resolveURL(std::string_view base, std::string_view reference) {
  const std::size_t baseScheme = schemeLength(base);
  if (baseScheme == 0 || base.substr(baseScheme, 3) != "://" || reference.empty()) {
    return std::nullopt;
  }
  reference = withoutFragment(reference);
  base = withoutFragment(base);
  // The reference made absolute, then its path put in order.
  std::string absolute;
  // A reference with its own scheme replaces the base entirely.
  if (schemeLength(reference) > 0) {
    absolute = reference;
  } else if (reference.starts_with("//")) {
    // Takes the base scheme with its ':' and then the "//host..." of the reference.
    absolute = std::string(base.substr(0, baseScheme + 1)) + std::string(reference);
  } else {
    const std::string_view origin = originOf(base);
    const std::string_view basePath = pathOf(base);
    // Only a "#part" reference is empty here, after its fragment was cut; it names the base
    // itself.
    if (reference.empty()) {
      absolute = base;
    } else if (reference.starts_with('?')) {
      absolute = std::string(origin) + std::string(basePath) + std::string(reference);
    } else if (reference.starts_with('/')) {
      absolute = std::string(origin) + std::string(reference);
    } else {
      const auto slash = basePath.rfind('/');
      absolute =
          std::string(origin) +
          std::string(slash == std::string_view::npos ? "/" : basePath.substr(0, slash + 1)) +
          std::string(reference);
    }
  }
  const std::string_view origin = originOf(absolute);
  const std::string_view path = pathOf(absolute);
  // Everything after the path, from '?' on, is kept as it is.
  const std::string_view query = std::string_view(absolute).substr(origin.size() + path.size());
  return std::string(origin) + (path.empty() ? "/" : withoutDotSegments(path)) + std::string(query);
}

}  // namespace marvolin
