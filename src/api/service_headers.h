#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marvolin {

// The headers the service gets with an API call: the bearer key, "Accept:
// application/json", the program's user agent, the JSON content type when a
// body is present, and no "Expect: 100-continue".
std::vector<std::string> apiHeaders(std::string_view key, bool withBody);

// The headers of a download: only the bearer key and the user agent (the
// transport's own "Accept: */*" is removed).
std::vector<std::string> downloadHeaders(std::string_view key);

}  // namespace marvolin
