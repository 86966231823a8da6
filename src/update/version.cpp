#include "update/version.h"

#include <algorithm>
#include <limits>

namespace marvolin {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

versionParts splitVersion(std::string_view text) {
  if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

  versionParts parts;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size() && isDigit(text[end])) ++end;
    if (end == pos) break;  // no digits here: the suffix starts at pos

    // Saturates instead of overflowing; leading zeros never add anything.
    std::int64_t value = 0;
    for (std::size_t i = pos; i < end; ++i) {
      const int digit = text[i] - '0';
      value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    parts.numbers.push_back(value);

    pos = end;
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      continue;
    }
    break;
  }

  std::string_view suffix = text.substr(pos);
  if (!suffix.empty() && suffix.front() == '-') suffix.remove_prefix(1);
  parts.suffix = std::string(suffix);
  return parts;
}

int compareVersions(std::string_view a, std::string_view b) {
  const versionParts left = splitVersion(a);
  const versionParts right = splitVersion(b);

  const std::size_t count = std::max(left.numbers.size(), right.numbers.size());
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t x = i < left.numbers.size() ? left.numbers[i] : 0;
    const std::int64_t y = i < right.numbers.size() ? right.numbers[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }

  // A release ranks above any suffixed version with the same numbers.
  if (left.suffix.empty() != right.suffix.empty()) return left.suffix.empty() ? 1 : -1;
  // std::string compares its characters as unsigned bytes.
  const int order = left.suffix.compare(right.suffix);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace marvolin
