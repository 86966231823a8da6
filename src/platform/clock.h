#pragma once

#include <ctime>

namespace marvolin {

// The calendar date and time of `moment` in UTC.
std::tm utcTime(std::time_t moment);

}  // namespace marvolin
