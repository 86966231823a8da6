// The "%g" form of numbers in table cells.
#include "text/number_format.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

namespace marvolin {
namespace {

// The exponent form is chosen as %g does: below 1e-4, or from 1e6 up. The digits, however, are the
// shortest that read back to the same double, so 999999.5 keeps all its digits where six
// significant digits would give 1e+06. Exponents keep at least two digits.
TEST(FormatG, ShortestDigitsPlainOrExponent) {
  const std::pair<double, const char*> cases[] = {
      {210, "210"},
      {4.5, "4.5"},
      {0, "0"},
      {-0.0, "-0"},
      {297.0, "297"},
      {-12.25, "-12.25"},
      {123456, "123456"},
      {999999, "999999"},
      {999999.5, "999999.5"},
      {1e6, "1e+06"},
      {1234567, "1.234567e+06"},
      {-1234567, "-1.234567e+06"},
      {1500000, "1.5e+06"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00001, "1e-05"},
      {0.000015, "1.5e-05"},
      {-0.000015, "-1.5e-05"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3, "0.3333333333333333"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const auto& [number, text] : cases) EXPECT_EQ(formatG(number), text) << text;
}

// NaN and the infinities give fixed words instead of failing.
TEST(FormatG, NonFiniteNumbersDoNotFail) {
  EXPECT_EQ(formatG(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(formatG(std::numeric_limits<double>::infinity()), "+Inf");
  EXPECT_EQ(formatG(-std::numeric_limits<double>::infinity()), "-Inf");
}

}  // namespace
}  // namespace marvolin
