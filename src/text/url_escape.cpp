/*
 * Percent-encodes URL path segments and form queries. Both paths share isUnreserved and
 * appendEscaped, which turns a byte into '%' and two upper-case hexadecimal digits. Bytes are
 * handled one at a time, so a character of several UTF-8 bytes becomes several escapes.
 */
#include "text/url_escape.h"

namespace marvolin {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// Example: '/' (0x2F) becomes "%2F".
void appendEscaped(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

// Form encoding of one query key or value.
void appendQueryText(std::string& out, std::string_view text) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out += ch;
    } else if (c == ' ') {
      // Because '+' stands for a space here, a literal '+' is not unreserved and goes to the else
      // branch as "%2B".
      out += '+';
    } else {
      appendEscaped(out, c);
    }
  }
}

}  // namespace

std::string escapePathSegment(std::string_view segment) {
  std::string out;
  out.reserve(segment.size());
  for (char ch : segment) {
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c) || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@') {
      out += ch;
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

std::string encodeQuery(const queryValues& query) {
  // std::map already holds the keys in ascending byte order.
  std::string out;
  for (const auto& [key, values] : query) {
    for (const auto& value : values) {
      // The separator goes before every pair except the first; a key whose vector is empty adds
      // nothing.
      if (!out.empty()) out += '&';
      appendQueryText(out, key);
      out += '=';
      appendQueryText(out, value);
    }
  }
  return out;
}

}  // namespace marvolin
