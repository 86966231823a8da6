/*
 * Decides which answer statuses are followed as redirects, and which method the next request uses
 * and whether it keeps the body.
 */
#include "api/redirect_rule.h"

namespace marvolin {

bool isFollowedRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

redirectedRequest afterRedirect(int status, std::string_view method) {
  if (status == 307 || status == 308) return {std::string(method), true};
  if (method == "GET" || method == "HEAD") return {std::string(method), false};
  return {"GET", false};
}

}  // namespace marvolin
