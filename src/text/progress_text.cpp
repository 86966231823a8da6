/*
 * Renders byte counts and transfer rates as short Dutch status text, with decimal units and a
 * decimal comma.
 */
#include "text/progress_text.h"

#include <cmath>
#include <cstdio>

namespace marvolin {

std::string byteSize(std::int64_t bytes) {
  // Negative counts show as "0 B".
  if (bytes < 1000) return std::to_string(bytes < 0 ? 0 : bytes) + " B";
  static constexpr const char* units[] = {"kB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(bytes) / 1000.0;
  std::size_t unit = 0;
  // Rounded to one decimal first, so that 999,96 kB reads as "1,0 MB".
  while (std::round(value * 10.0) >= 10000.0 && unit + 1 < std::size(units)) {
    // The loop stops at PB, so larger counts show more than 1000 PB.
    value /= 1000.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  std::string shown(text);
  // Only the first '.' from "%.1f" becomes the comma.
  if (const auto point = shown.find('.'); point != std::string::npos) shown[point] = ',';
  return shown;
}

std::string progressText(bool sending, std::int64_t done, std::int64_t total,
                         double bytesPerSecond) {
  std::string text = sending ? "verzonden " : "ontvangen ";
  text += byteSize(done);
  if (total >= 0) text += " van " + byteSize(total);
  // A rate that is not finite or not positive shows as "0 B/s".
  const auto rate = std::isfinite(bytesPerSecond) && bytesPerSecond > 0
                        ? static_cast<std::int64_t>(bytesPerSecond)
                        : std::int64_t{0};
  text += " (" + byteSize(rate) + "/s)";
  return text;
}

}  // namespace marvolin
