/*
 * Checks decodeRecords, which reads a JSON list of objects into records whose slots follow a field
 * table. Each table entry names a key, an optional key inside a nested object, and the type to
 * read. The decode helper binds the table kFields, so slot i of every record is the i-th entry.
 * Members the table does not name are skipped but still checked for syntax, and absent fields keep
 * their zero values. Any wrong type, malformed text or excess nesting makes the whole answer
 * decode to nothing.
 */
#include "json/json_records.h"

#include <gtest/gtest.h>

#include <string>

namespace marvolin {
namespace {

// A record shaped like a list element with plain and nested fields.
const recordField kFields[] = {
    {"uuid", "", fieldType::Text},
    {"sandbox", "", fieldType::Flag},
    {"balance", "current", fieldType::Number},
    {"status", "code", fieldType::Integer},
    {"status", "name", fieldType::Text},
};

std::optional<std::vector<record>> decode(const std::string& json) {
  return decodeRecords(json, kFields);
}

// Unknown members with nested arrays, objects and null inside are passed over. A null element and
// an empty object each still give a record, holding empty text, false and zero.
TEST(DecodeRecords, ReadsPlainAndNestedFields) {
  const auto records =
      decode(R"( [ {"uuid":"a","sandbox":true,"balance":{"current":12.5,"x":[1,{"y":null}]},)"
             R"("status":{"code":100,"name":"Verzonden"},"extra":{"deep":[[]]}}, null, {} ] )");
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 3u);
  const record& first = (*records)[0];
  EXPECT_EQ(first[0].text, "a");
  EXPECT_TRUE(first[1].flag);
  EXPECT_EQ(first[2].number, 12.5);
  EXPECT_EQ(first[3].integer, 100);
  EXPECT_EQ(first[4].text, "Verzonden");
  for (const record& empty : {(*records)[1], (*records)[2]}) {
    EXPECT_EQ(empty[0].text, "");
    EXPECT_FALSE(empty[1].flag);
    EXPECT_EQ(empty[3].integer, 0);
  }
}

TEST(DecodeRecords, MatchesExactKeysFirstThenAnyCase) {
  struct Case {
    std::string json;
    std::string uuid;
  };
  // Keys match regardless of case, so UUID fills the uuid slot. Between two matching keys, their
  // order in the object decides, not which one is exact.
  for (const Case& c : std::vector<Case>{
           {R"([{"UUID":"upper"}])", "upper"},
           {R"([{"uuid":"exact","UUID":"upper"}])", "upper"},  // the last one wins
           {R"([{"UUID":"upper","uuid":"exact"}])", "exact"},
           {R"([{"Status":{"NAME":"n"},"uuid":"x"}])", "x"},
       }) {
    const auto records = decode(c.json);
    ASSERT_TRUE(records) << c.json;
    EXPECT_EQ((*records)[0][0].text, c.uuid) << c.json;
  }
  EXPECT_EQ((*decode(R"([{"Status":{"NAME":"n"}}])"))[0][4].text, "n");
}

// A top-level null is read as an empty list, not refused.
TEST(DecodeRecords, NullAndEmptyAnswersHaveNoRecords) {
  for (const char* json : {"null", " [] ", "\n[\n]\n"}) {
    const auto records = decode(json);
    ASSERT_TRUE(records) << json;
    EXPECT_TRUE(records->empty()) << json;
  }
}

TEST(DecodeRecords, DecodesStringsLikeAJSONReader) {
  const auto records =
      decode(R"([{"uuid":"a\"b\\c\/\n\u00e9\ud83d\ude00"},{"uuid":"\ud800x"},{"uuid":"z)"
             "\xff"
             R"(é"}])");
  ASSERT_TRUE(records);
  EXPECT_EQ((*records)[0][0].text, "a\"b\\c/\n\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ((*records)[1][0].text, "\xEF\xBF\xBDx");
  EXPECT_EQ((*records)[2][0].text, "z\xEF\xBF\xBD\xC3\xA9");
}

// Integer fields take only plain integer text within 64 bits, so 100.0 and 1e2 fail although their
// values are whole. A Number that overflows to infinity fails too, while a field of the wrong JSON
// type fails at once.
TEST(DecodeRecords, RefusesAnswersThatAreNotListsOfRecords) {
  for (const char* json : {
           "",
           "{}",
           R"({"data":[]})",
           R"("text")",
           "[1]",
           R"([{"uuid":5}])",
           R"([{"sandbox":"ja"}])",
           R"([{"balance":7}])",
           R"([{"balance":{"current":"7"}}])",
           R"([{"status":{"code":100.0}}])",
           R"([{"status":{"code":1e2}}])",
           R"([{"status":{"code":9223372036854775808}}])",
           R"([{"balance":{"current":1e400}}])",
           "[{}] x",
           "[{},]",
           R"([{"a":01}])",
           R"([{"a":"\x"}])",
           "[{\"a\":\"tab\there\"}]",
           R"([{"a":[1,]}])",
           R"([{"a":tru}])",
           "[{\"uuid\":\"open",
       }) {
    EXPECT_FALSE(decode(json)) << json;
  }
}

// A Number that underflows is accepted as 0, unlike one that overflows. The smallest 64-bit
// integer is accepted, while one past the largest is refused above.
TEST(DecodeRecords, AcceptsWideNumbersInNumberFields) {
  const auto records =
      decode(R"([{"balance":{"current":-1.5e-400},"status":{"code":-9223372036854775808}}])");
  ASSERT_TRUE(records);
  EXPECT_EQ((*records)[0][2].number, 0);
  EXPECT_EQ((*records)[0][3].integer, INT64_MIN);
}

// nested(d) opens d levels in all; for example, nested(4) is [{"x":[[]]}]. 10000 levels pass and
// one more is refused.
TEST(DecodeRecords, LimitsNesting) {
  const auto nested = [](int depth) {
    // The list and the element take two levels.
    return R"([{"x":)" + std::string(depth - 2, '[') + std::string(depth - 2, ']') + "}]";
  };
  EXPECT_TRUE(decode(nested(10000)));
  EXPECT_FALSE(decode(nested(10001)));
}

}  // namespace
}  // namespace marvolin
