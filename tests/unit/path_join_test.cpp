/*
 * Checks that joinPath joins parts with the platform separator, folding doubled separators and
 * dropping trailing ones, empty parts and lone dot segments, while keeping .. and the root.
 */
#include <gtest/gtest.h>

#include "platform/config_dir.h"

namespace marvolin {
namespace {

TEST(JoinPath, LeavesOutDoubledAndTrailingSeparatorsAndDotSegments) {
  struct Case {
    std::initializer_list<std::string_view> parts;
    const char* joined;
  };
  // On POSIX a leading double slash folds to one, but on Windows a leading pair is kept as a
  // network share prefix. A path left with only a dot stays a single dot.
  const Case cases[] = {
#ifdef _WIN32
      // Slashes and backslashes both separate; the result has backslashes.
      {{"C:\\Users\\x\\AppData\\Roaming", "marvolin", "config.json"},
       "C:\\Users\\x\\AppData\\Roaming\\marvolin\\config.json"},
      {{"C:/x//cfg/./", "marvolin\\", "config.json"}, "C:\\x\\cfg\\marvolin\\config.json"},
      {{"\\\\server\\share\\", "marvolin"}, "\\\\server\\share\\marvolin"},
      {{"//server/share", "marvolin"}, "\\\\server\\share\\marvolin"},
      {{"\\x\\..\\y", "marvolin"}, "\\x\\..\\y\\marvolin"},
      {{"/", ".config"}, "\\.config"},
      {{"rel/.", "", "a/"}, "rel\\a"},
      {{"\\", "."}, "\\"},
      {{"", "."}, "."},
#else
      {{"/x/cfg/", "marvolin", "config.json"}, "/x/cfg/marvolin/config.json"},
      {{"/x//cfg/./", "marvolin/", "config.json"}, "/x/cfg/marvolin/config.json"},
      {{"//x/", "/marvolin"}, "/x/marvolin"},
      {{"/x/../y", "marvolin"}, "/x/../y/marvolin"},
      {{"/", ".config"}, "/.config"},
      {{"rel/.", "", "a/"}, "rel/a"},
      {{"/", "."}, "/"},
      {{"", "."}, "."},
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(joinPath(c.parts), c.joined);
}

}  // namespace
}  // namespace marvolin
