#include "text/json_read.h"

#include <gtest/gtest.h>

#include "error.h"

namespace marvolin {
namespace {

std::string problemOf(std::string_view text, jsonExtent extent = jsonExtent::whole) {
  try {
    parseJSON(text, extent);
  } catch (const Error& e) {
    return e.message();
  }
  return "";
}

TEST(ParseJSON, KeepsExactIntegersAndRefusesHugeNumbers) {
  const auto value = parseJSON(R"({"big":9007199254740993,"u":18446744073709551615,"f":2.50})");
  EXPECT_EQ(value["big"].get<std::int64_t>(), 9007199254740993);
  EXPECT_EQ(value["u"].get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_NE(problemOf("[1e400]"), "");
  EXPECT_TRUE(parseJSON("123456789012345678901234567890").is_number_float());
}

TEST(ParseJSON, ReportsTheReadersMessageWithoutItsTag) {
  const std::string problem = problemOf("{\"a\":");
  EXPECT_NE(problem, "");
  EXPECT_EQ(problem.find("[json.exception"), std::string::npos) << problem;
  EXPECT_NE(problemOf("{} x"), "");
  EXPECT_NE(problemOf(""), "");
}

TEST(ParseJSON, ReadsOnlyTheFirstValueWhenAsked) {
  EXPECT_EQ(parseJSON(R"({"v":1} trailing <html>)", jsonExtent::firstValue)["v"], 1);
  EXPECT_NE(problemOf(R"({"v":1)", jsonExtent::firstValue), "");
}

TEST(ParseJSON, LimitsNesting) {
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  EXPECT_NO_THROW(parseJSON(nested(10000)));
  EXPECT_NE(problemOf(nested(10001)), "");
}

TEST(ParseJSON, ReadsInvalidUTF8AsReplacementCharacters) {
  EXPECT_EQ(parseJSON("\"a\xff"
                      "b\"")
                .get<std::string>(),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(FindMember, PrefersTheExactNameThenAnyCase) {
  const auto object = parseJSON(R"({"Version":"a","version":"b","OTHER":1})");
  EXPECT_EQ(*findMember(object, "version"), "b");
  EXPECT_EQ(*findMember(object, "other"), 1);
  EXPECT_EQ(findMember(object, "missing"), nullptr);
  EXPECT_EQ(findMember(parseJSON("[]"), "a"), nullptr);
}

}  // namespace
}  // namespace marvolin
