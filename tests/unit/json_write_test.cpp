/*
 * Checks the JSON writers. appendJSONString quotes text onto the end of a string, appendJSONNumber
 * writes a double in its shortest round-trip form, and encodeJSON turns an nlohmann::json value
 * into compact text. Strings escape quotes, backslashes, control bytes, <, >, & and the two
 * line-separator characters, while invalid UTF-8 is replaced byte by byte. Objects come out with
 * keys sorted by their bytes and integers exactly as parsed. Non-finite numbers throw Error.
 */
#include "json/json_write.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "error.h"

namespace marvolin {
namespace {

using json = nlohmann::json;
using namespace std::string_literals;

std::string jsonString(std::string_view text) {
  std::string out;
  appendJSONString(out, text);
  return out;
}

std::string number(double value) {
  std::string out;
  appendJSONNumber(out, value);
  return out;
}

TEST(AppendJSONString, EscapesExactlyWhatItMust) {
  // Slash, apostrophe and DEL stay raw. In the last case a complete line-separator sequence is
  // escaped, while the cut-off sequence after it gives one replacement per byte.
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"\"quoted\" \\ back", R"("\"quoted\" \\ back")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {"\x01\x08\x0c\x1f"s + '\0', R"("\u0001\u0008\u000c\u001f\u0000")"},
      {"<b>&amp;</b>", R"("\u003cb\u003e\u0026amp;\u003c/b\u003e")"},
      {"\x7f/'", "\"\x7f/'\""},
      {"é € 😀", "\"é € 😀\""},
      {"a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      // Invalid UTF-8: every byte that starts no valid sequence becomes U+FFFD.
      {"a\xff"
       "b",
       "\"a\uFFFDb\""},
      {"end\xC3", "\"end\uFFFD\""},
      {"\xC0\xAF", "\"\uFFFD\uFFFD\""},
      {"\xED\xA0\x80", "\"\uFFFD\uFFFD\uFFFD\""},
      {"\xE2\x80\xA8\xE2\x80", "\"\\u2028\uFFFD\uFFFD\""},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(jsonString(input), expected) << "input: " << input;
  }
}

TEST(AppendJSONString, AppendsAndKeepsLongRunsWhole) {
  std::string out = "x:";
  const std::string longRun(5000, 'a');
  // Output is appended after what out already holds. The 5000-byte plain runs on both sides of an
  // escape must come through whole.
  appendJSONString(out, longRun + "<" + longRun + "é");
  EXPECT_EQ(out, "x:\"" + longRun + "\\u003c" + longRun + "é\"");
}

TEST(AppendJSONNumber, WritesTheShortestRoundTripForm) {
  // Plain notation holds from 1e-6 up to below 1e21, with exponents outside that range.
  // 123456789012345678.0 is stored as a double whose shortest digits are 12345678901234568, padded
  // with one zero.
  const std::pair<double, std::string> cases[] = {
      {1.0, "1"},
      {2.50, "2.5"},
      {-3.0, "-3"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123.456, "123.456"},
      {1e20, "100000000000000000000"},
      {123456789012345678.0, "123456789012345680"},
      {1e21, "1e+21"},
      {-1.5e21, "-1.5e+21"},
      {0.000001, "0.000001"},
      {-0.0000012345, "-0.0000012345"},
      {9.99e-7, "9.99e-7"},
      {1e-7, "1e-7"},
      {-1.5e-9, "-1.5e-9"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {0.0, "0"},
      {-0.0, "-0"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(number(value), expected) << "value: " << expected;
  }
}

TEST(AppendJSONNumber, RefusesNaNAndInfinity) {
  EXPECT_THROW(number(std::nan("")), Error);
  EXPECT_THROW(number(std::numeric_limits<double>::infinity()), Error);
  EXPECT_THROW(number(-std::numeric_limits<double>::infinity()), Error);
}

// Keys sort by bytes, so uppercase names come first and the key starting with é follows all ASCII
// ones. 1.0 and 2.50 are shortened to 1 and 2.5.
TEST(EncodeJSON, WritesCompactlyWithKeysInByteOrder) {
  const json value = json::parse(R"({
    "b": 1, "a": [true, false, null, "x<y"], "é": {"z": 1.0, "y": 2.50, "": {}},
    "B": [], "aa": "", "A": -7
  })");
  EXPECT_EQ(encodeJSON(value), R"({"A":-7,"B":[],"a":[true,false,null,"x\u003cy"],"aa":"","b":1,)"
                               R"("é":{"":{},"y":2.5,"z":1}})");
}

TEST(EncodeJSON, KeepsIntegersExact) {
  // Integers the parser keeps as integers pass through exactly, up to the unsigned 64-bit maximum.
  // -0 parsed as an integer becomes 0, while -0.0 parsed as a float keeps its sign.
  const std::pair<std::string, std::string> cases[] = {
      {"123456789012345678", "123456789012345678"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"[0,-0,1.0,-0.0,1e2,1E-7]", "[0,0,1,-0,100,1e-7]"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(encodeJSON(json::parse(input)), expected) << "input: " << input;
  }
}

TEST(EncodeJSON, EncodesScalarsAtTheTop) {
  EXPECT_EQ(encodeJSON(json(nullptr)), "null");
  EXPECT_EQ(encodeJSON(json("a&b")), R"("a\u0026b")");
  EXPECT_EQ(encodeJSON(json(2.5)), "2.5");
  EXPECT_EQ(encodeJSON(json::object()), "{}");
}

// The encoder must write 100000 levels of arrays around the object.
TEST(EncodeJSON, HandlesDeepNestingWithoutRecursion) {
  constexpr int depth = 100000;
  json value = json::object({{"leaf", 1}});
  for (int i = 0; i < depth; ++i) {
    json outer = json::array();
    outer.push_back(std::move(value));
    value = std::move(outer);
  }
  EXPECT_EQ(encodeJSON(value), std::string(depth, '[') + R"({"leaf":1})" + std::string(depth, ']'));
}

}  // namespace
}  // namespace marvolin
