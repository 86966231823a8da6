#include "text/url_parts.h"

#include <gtest/gtest.h>

namespace marvolin {
namespace {

TEST(HostOf, TakesTheHostNameOfAnAddress) {
  EXPECT_EQ(hostOf("https://download.marvolin.nl"), "download.marvolin.nl");
  EXPECT_EQ(hostOf("http://127.0.0.1:8080/feed/"), "127.0.0.1");
  EXPECT_EQ(hostOf("https://user:pw@example.org:443?x"), "example.org");
  EXPECT_EQ(hostOf("http://[::1]:9000/"), "::1");
}

}  // namespace
}  // namespace marvolin
