#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/http_session.h"

namespace marvolin {

struct client;

// The headers the service gets with an API call: the bearer key, "Accept:
// application/json", the program's user agent, the JSON content type when a
// body is present, and no "Expect: 100-continue". Refuses a key with control
// characters, so that it can never break a header line.
std::vector<std::string> apiHeaders(std::string_view key, bool withBody);

// The headers of a download: only the bearer key and the user agent (the
// transport's own "Accept: */*" is removed).
std::vector<std::string> downloadHeaders(std::string_view key);

// The client's transport; a client put together by hand gets one on first use.
httpSession& sessionOf(client& c);

}  // namespace marvolin
