#pragma once

#include <string>
#include <string_view>

namespace marvolin {

// Most redirects followed in a row for one request.
inline constexpr int maxRedirects = 10;

// Whether an answer with `status` sends the request elsewhere (when it also
// names a Location): 301, 302, 303, 307 and 308.
bool isFollowedRedirect(int status);

// What the request becomes at the next address: after 301, 302 and 303 a
// request other than GET or HEAD is repeated as GET, and no request keeps its
// body or content headers; after 307 and 308 method and body stay.
struct redirectedRequest {
  std::string method;
  bool keepsBody;
};
redirectedRequest afterRedirect(int status, std::string_view method);

}  // namespace marvolin
