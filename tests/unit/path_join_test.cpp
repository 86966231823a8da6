#include <gtest/gtest.h>

#include "platform/config_dir.h"

namespace marvolin {
namespace {

TEST(JoinPath, LeavesOutDoubledAndTrailingSeparatorsAndDotSegments) {
  struct Case {
    std::initializer_list<std::string_view> parts;
    const char* joined;
  };
  const Case cases[] = {
      {{"/x/cfg/", "marvolin", "config.json"}, "/x/cfg/marvolin/config.json"},
      {{"/x//cfg/./", "marvolin/", "config.json"}, "/x/cfg/marvolin/config.json"},
      {{"//x/", "/marvolin"}, "/x/marvolin"},
      {{"/x/../y", "marvolin"}, "/x/../y/marvolin"},
      {{"/", ".config"}, "/.config"},
      {{"rel/.", "", "a/"}, "rel/a"},
      {{"/", "."}, "/"},
      {{"", "."}, "."},
  };
  for (const Case& c : cases) EXPECT_EQ(joinPath(c.parts), c.joined);
}

}  // namespace
}  // namespace marvolin
