#include "text/progress_text.h"

#include <gtest/gtest.h>

namespace marvolin {
namespace {

TEST(ByteSize, DecimalUnitsWithADecimalComma) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0 B"},           {999, "999 B"},     {1000, "1,0 kB"},      {1550, "1,6 kB"},
      {999949, "999,9 kB"}, {999960, "1,0 MB"}, {85300000, "85,3 MB"}, {2000000000, "2,0 GB"},
      {-5, "0 B"},
  };
  for (const auto& [bytes, shown] : cases) EXPECT_EQ(byteSize(bytes), shown) << bytes;
}

TEST(ProgressText, DirectionTotalAndRate) {
  EXPECT_EQ(progressText(true, 12300000, 85300000, 4100000.0),
            "verzonden 12,3 MB van 85,3 MB (4,1 MB/s)");
  EXPECT_EQ(progressText(false, 3000000, -1, 1200000.0), "ontvangen 3,0 MB (1,2 MB/s)");
  EXPECT_EQ(progressText(false, 0, 0, 0.0), "ontvangen 0 B van 0 B (0 B/s)");
}

}  // namespace
}  // namespace marvolin
