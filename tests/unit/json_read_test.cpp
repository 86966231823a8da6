/*
 * Tests parseJSON, which reads text into an nlohmann::json value and throws an Error carrying the
 * problem. The cases check that integers stay exact beyond double precision and that numbers too
 * large for a double are refused. An integer too long for 64 bits reads as a float, a duplicate
 * key resolves to its last value, nesting is capped at 10000 levels, and invalid UTF-8 reads as
 * U+FFFD.
 */
#include "json/json_read.h"

#include <gtest/gtest.h>

#include "error.h"

namespace marvolin {
namespace {

// Returns the thrown Error's message, or "" when the text parses.
std::string problemOf(std::string_view text) {
  try {
    parseJSON(text);
  } catch (const Error& e) {
    return e.message();
  }
  return "";
}

// 9007199254740993 is 2^53 + 1, which a double cannot hold, so getting it back exactly shows it
// was kept as an integer; 18446744073709551615 is the uint64 maximum.
TEST(ParseJSON, KeepsExactIntegersAndRefusesHugeNumbers) {
  const auto value = parseJSON(R"({"big":9007199254740993,"u":18446744073709551615,"f":2.50})");
  EXPECT_EQ(value["big"].get<std::int64_t>(), 9007199254740993);
  EXPECT_EQ(value["u"].get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_NE(problemOf("[1e400]"), "");
  EXPECT_TRUE(parseJSON("123456789012345678901234567890").is_number_float());
}

TEST(ParseJSON, ReportsTheReadersProblem) {
  EXPECT_EQ(problemOf("{\"a\":"),
            "parse error at line 1, column 6: syntax error while parsing value - unexpected end "
            "of input; expected '[', '{', or a literal");
  EXPECT_NE(problemOf("{} x"), "");
  EXPECT_NE(problemOf(""), "");
}

// A later duplicate replaces the whole earlier value with nothing merged, so "b" keeps only "y".
// "a" and "A" are distinct keys, the empty string is a valid key, and -0 is written back as 0.
TEST(ParseJSON, KeepsKeysExactlyAndTheLastOfADuplicate) {
  const auto value =
      parseJSON(R"({"a":1,"A":2,"b":{"x":1},"b":{"y":[2,{"z":null}]},"a":"last","":{}})");
  EXPECT_EQ(value, (nlohmann::json{{"a", "last"},
                                   {"A", 2},
                                   {"b", {{"y", {2, {{"z", nullptr}}}}}},
                                   {"", nlohmann::json::object()}}));
  EXPECT_EQ(parseJSON(R"( [[], {}, "s", -0, true] )").dump(), R"([[],{},"s",0,true])");
}

// The same 10000-level limit jsonReader applies: nested(10000) parses and one level more throws.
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

}  // namespace
}  // namespace marvolin
