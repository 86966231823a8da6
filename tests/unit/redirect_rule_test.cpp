#include "api/redirect_rule.h"

#include <gtest/gtest.h>

namespace marvolin {
namespace {

TEST(RedirectRule, MethodAndBodyPerStatus) {
  struct Case {
    int status;
    const char* method;
    const char* next;
    bool keepsBody;
  };
  const Case cases[] = {
      {301, "POST", "GET", false},   {302, "PATCH", "GET", false}, {303, "DELETE", "GET", false},
      {303, "PUT", "GET", false},    {302, "GET", "GET", false},   {301, "HEAD", "HEAD", false},
      {307, "PATCH", "PATCH", true}, {308, "POST", "POST", true},  {307, "DELETE", "DELETE", true},
      {302, "post", "GET", false},
  };
  for (const auto& c : cases) {
    const redirectedRequest next = afterRedirect(c.status, c.method);
    EXPECT_EQ(next.method, c.next) << c.status << " " << c.method;
    EXPECT_EQ(next.keepsBody, c.keepsBody) << c.status << " " << c.method;
  }
}

TEST(RedirectRule, WhichStatusesAreFollowed) {
  for (int status : {301, 302, 303, 307, 308}) EXPECT_TRUE(isFollowedRedirect(status)) << status;
  for (int status : {200, 300, 304, 305, 306, 309, 401}) {
    EXPECT_FALSE(isFollowedRedirect(status)) << status;
  }
}

}  // namespace
}  // namespace marvolin
