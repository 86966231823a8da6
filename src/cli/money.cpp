#include "cli/money.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace marvolin {

// Not-a-number is written as "NaN" and the infinities as "∞" and "-∞": amounts
// read from JSON are always finite, but a computed value must still print
// something recognisable instead of a grouped "inf".
std::string moneyNL(double amount) {
  if (std::isnan(amount)) return "NaN";
  const bool negative = std::signbit(amount);
  if (std::isinf(amount)) return negative ? "-∞" : "∞";

  // Fixed notation with two decimals rounds the exact binary value correctly,
  // ties to even, and writes every integer digit (up to 309 of them).
  char buffer[400];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(amount), std::chars_format::fixed, 2);
  if (ec != std::errc()) return "NaN";  // cannot happen with a buffer this size
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t point = text.find('.');
  const std::string_view integer = text.substr(0, point);
  const std::string_view decimals = point == std::string_view::npos ? "00" : text.substr(point + 1);

  std::string result;
  result.reserve(1 + integer.size() + integer.size() / 3 + 1 + decimals.size());
  if (negative) result += '-';
  for (std::size_t i = 0; i < integer.size(); ++i) {
    if (i > 0 && (integer.size() - i) % 3 == 0) result += '.';
    result += integer[i];
  }
  result += ',';
  result.append(decimals);
  return result;
}

}  // namespace marvolin
