/*
 * Turns a double into the shortest digits that read back to it: the standard library's shortest
 * scientific form is split into sign, digits and decimal exponent, then rebuilt as plain notation
 * or exponent form.
 */
#include "text/number_format.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace marvolin {

std::string formatG(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number < 0 ? "-Inf" : "+Inf";
  if (number == 0) return std::signbit(number) ? "-0" : "0";

  // The shortest round-trip digits in scientific form, "-d.ddde±XX".
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));

  std::string out;
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t ePos = text.find('e');
  std::string digits;
  // Drops the point, so "1.2345e+02" leaves the digits "12345" with exponent 2.
  for (char c : text.substr(0, ePos)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  const std::string_view exponentText = text.substr(ePos + 1);
  // The '+' is skipped because from_chars accepts a leading '-' but not '+'.
  std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0),
                  exponentText.data() + exponentText.size(), exponent);

  // With "12345" and exponent 2 the last branch gives "123.45"; "15" with exponent -3 gives
  // "0.0015"; "12" with exponent 5 gives "120000".
  if (exponent >= -4 && exponent < 6) {
    if (exponent < 0) {
      // 0.000ddd
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else if (digits.size() <= static_cast<std::size_t>(exponent) + 1) {
      // ddd000
      out += digits;
      out.append(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
    } else {
      // dd.ddd
      out.append(digits, 0, static_cast<std::size_t>(exponent) + 1);
      out += '.';
      out.append(digits, static_cast<std::size_t>(exponent) + 1);
    }
    return out;
  }

  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out.append(digits, 1);
  }
  out += exponent < 0 ? "e-" : "e+";
  const int magnitude = exponent < 0 ? -exponent : exponent;
  // Pads to two exponent digits, as in "1e+06".
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
  return out;
}

}  // namespace marvolin
