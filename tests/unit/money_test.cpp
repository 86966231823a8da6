#include "cli/money.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace marvolin {
namespace {

TEST(MoneyNL, WritesDutchNotationWithCorrectRounding) {
  struct Case {
    double amount;
    const char* expected;
  };
  const Case cases[] = {
      {0, "0,00"},
      {5, "5,00"},
      {0.5, "0,50"},
      {123, "123,00"},
      {1000, "1.000,00"},
      {1234.5, "1.234,50"},
      {12345.678, "12.345,68"},
      {123456, "123.456,00"},
      {1234567.891, "1.234.567,89"},
      {1000000, "1.000.000,00"},
      // The stored value of 999.995 lies just above the half, that of 2.675
      // just below it; 0.125 and 0.375 are exact ties and go to the even digit.
      {999.995, "1.000,00"},
      {2.675, "2,67"},
      {0.125, "0,12"},
      {0.375, "0,38"},
      {-42.1, "-42,10"},
      {-1234.5, "-1.234,50"},
      // Amounts that round to zero, and negative zero, keep their sign.
      {-0.001, "-0,00"},
      {-0.0, "-0,00"},
      {1e21, "1.000.000.000.000.000.000.000,00"},
      {-1e21, "-1.000.000.000.000.000.000.000,00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(moneyNL(c.amount), c.expected) << "amount " << c.amount;
  }
}

TEST(MoneyNL, WritesEveryIntegerDigitOfTheLargestDouble) {
  const std::string text = moneyNL(DBL_MAX);
  // 309 integer digits in 103 groups of three, then ",00".
  EXPECT_EQ(text.size(), 309u + 102u + 3u);
  EXPECT_EQ(text.substr(0, 8), "179.769.");
  EXPECT_EQ(text.substr(text.size() - 10), "858.368,00");
}

TEST(MoneyNL, NonFiniteValuesGiveAShortWord) {
  EXPECT_EQ(moneyNL(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(moneyNL(-std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(moneyNL(std::numeric_limits<double>::infinity()), "∞");
  EXPECT_EQ(moneyNL(-std::numeric_limits<double>::infinity()), "-∞");
}

}  // namespace
}  // namespace marvolin
