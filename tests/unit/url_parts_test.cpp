/*
 * Checks how a host is cut out of an address: user info, path, query and fragment are dropped.
 * hostOf strips the IPv6 brackets, while hostWithPortOf keeps them along with the port.
 */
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

TEST(HostWithPortOf, KeepsANamedPort) {
  EXPECT_EQ(hostWithPortOf("https://localhost:8443/api/v2"), "localhost:8443");
  // Letter case stays as written.
  EXPECT_EQ(hostWithPortOf("http://user:pw@Example.org?x"), "Example.org");
  EXPECT_EQ(hostWithPortOf("http://[::1]:9000#top"), "[::1]:9000");
}

}  // namespace
}  // namespace marvolin
