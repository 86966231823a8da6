/*
 * Breaks a time into UTC calendar fields through gmtime_s, which fills the caller's struct.
 */
#include "platform/clock.h"

#include <time.h>

namespace marvolin {

std::tm utcTime(std::time_t moment) {
  std::tm parts{};
  ::gmtime_s(&parts, &moment);
  return parts;
}

}  // namespace marvolin
