#pragma once

#include <cstdint>
#include <string>

namespace marvolin {

// A byte count for people, in decimal units with a Dutch decimal comma:
// "512 B", "1,5 kB", "12,3 MB", "2,0 GB".
std::string byteSize(std::int64_t bytes);

// The line that shows a transfer in progress: the bytes done, the total when
// it is known (-1 when not), and the average rate.
// "verzonden 12,3 MB van 85,3 MB (4,1 MB/s)", "ontvangen 3,0 MB (1,2 MB/s)".
std::string progressText(bool sending, std::int64_t done, std::int64_t total,
                         double bytesPerSecond);

}  // namespace marvolin
