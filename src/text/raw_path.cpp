#include "text/raw_path.h"

namespace marvolin {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Bytes that may not stand bare in a request target.
bool mustEscape(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return true;  // controls, space, DEL and non-ASCII
  switch (c) {
    case '#':
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string escapeRawPath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    // A "%" that already starts an escape stays; a stray one is escaped itself.
    const bool strayPercent =
        c == '%' && !(i + 2 < path.size() && isHexDigit(path[i + 1]) && isHexDigit(path[i + 2]));
    if (strayPercent || mustEscape(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += path[i];
    }
  }
  return out;
}

}  // namespace marvolin
