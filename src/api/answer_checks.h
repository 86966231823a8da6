#pragma once

#include <string>
#include <string_view>

#include "api/http_session.h"

namespace marvolin {

// The apiError of an answer with status 400 or higher: its status, body and
// content type, and, for a 401 to a request that went without the key
// because a redirect led to another host, a note that says so.
[[noreturn]] void throwAnswerError(const httpOutcome& outcome, std::string body);

// Throws when a 2xx answer that should be JSON is an HTML page (a proxy's, a
// captive portal's): "onverwacht antwoord: HTML in plaats van JSON (HTTP
// <status> van <host>)", the host of the last URL requested. Other statuses
// pass.
void refuseHTMLAnswer(const httpOutcome& outcome, std::string_view body);

}  // namespace marvolin
