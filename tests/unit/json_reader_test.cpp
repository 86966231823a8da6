/*
 * Tests jsonReader, a pull reader that walks JSON text in order. enterObject with nextMember and
 * enterArray with nextElement step through containers, the read calls take one scalar each,
 * skipValue passes over a whole value, finish requires that only white space follows, and
 * problem() gives the error message. Calls report failure by returning false, and after invalid
 * input the reader stays failed. The file also covers the number helpers jsonInteger and
 * jsonDouble, and matchField, which picks the field for a member name.
 */
#include "json/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/field_match.h"

namespace marvolin {
namespace {

using namespace std::string_literals;

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Whether the text is one valid JSON value, skipped whole.
bool valid(std::string_view text, hugeNumbers numbers = hugeNumbers::invalid) {
  // skipValue passes over one value, then finish checks that only white space follows; both must
  // succeed.
  jsonReader reader(text, numbers);
  return reader.skipValue() && reader.finish();
}

// The && skips finish when skipValue already failed; problem() is "" when neither failed.
std::string problemOf(std::string_view text) {
  jsonReader reader(text);
  reader.skipValue() && reader.finish();
  return reader.problem();
}

// The text of the one string in `json`.
std::string stringOf(std::string_view json) {
  jsonReader reader(json);
  std::string_view value;
  EXPECT_TRUE(reader.readString(value) && reader.finish()) << json << ": " << reader.problem();
  return std::string(value);
}

// nextMember or nextElement is called before each member or element and returns false at the
// container's end, which leaves that container. A read of the wrong kind returns false but keeps
// the reader usable.
TEST(JSONReader, WalksADocumentInOrder) {
  jsonReader reader(R"( {"a": [1, "x", true, null, {}], "b": {"c": -2.5e1}, "d": []} )");
  std::vector<std::string> seen;
  std::string_view name, text;
  bool flag = false;
  ASSERT_TRUE(reader.enterObject());
  ASSERT_TRUE(reader.nextMember(name));
  seen.emplace_back(name);
  ASSERT_TRUE(reader.enterArray());
  ASSERT_TRUE(reader.nextElement());
  ASSERT_TRUE(reader.readNumber(text));
  seen.emplace_back(text);
  ASSERT_TRUE(reader.nextElement());
  // Asking for another kind than the one there leaves the reader usable.
  EXPECT_FALSE(reader.readNumber(text));
  EXPECT_FALSE(reader.failed());
  EXPECT_EQ(reader.peek(), jsonKind::string);
  ASSERT_TRUE(reader.readString(text));
  seen.emplace_back(text);
  ASSERT_TRUE(reader.nextElement());
  ASSERT_TRUE(reader.readBoolean(flag));
  EXPECT_TRUE(flag);
  ASSERT_TRUE(reader.nextElement());
  ASSERT_TRUE(reader.readNull());
  ASSERT_TRUE(reader.nextElement());
  ASSERT_TRUE(reader.skipValue());
  // This false ends array "a", so the following nextMember continues the outer object.
  EXPECT_FALSE(reader.nextElement());
  ASSERT_TRUE(reader.nextMember(name));
  seen.emplace_back(name);
  ASSERT_TRUE(reader.skipValue());
  ASSERT_TRUE(reader.nextMember(name));
  seen.emplace_back(name);
  ASSERT_TRUE(reader.enterArray());
  // "d" is empty, so nextElement returns false at once; the next false from nextMember then ends
  // the top object, leaving only finish.
  EXPECT_FALSE(reader.nextElement());
  EXPECT_FALSE(reader.nextMember(name));
  EXPECT_FALSE(reader.failed());
  EXPECT_TRUE(reader.finish());
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "1", "x", "b", "d"}));
}

TEST(JSONReader, DecodesStrings) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("plain")", "plain"},
      {R"("")", ""},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      // A surrogate that is not half of a pair reads as U+FFFD.
      {R"("\ud800x")", "\xEF\xBF\xBDx"},
      {R"("\udc00")", "\xEF\xBF\xBD"},
      {R"("\ud800\u0041")",
       "\xEF\xBF\xBD"
       "A"},
      {R"("\ud800\ud800\udc00")", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      // Invalid UTF-8 reads as U+FFFD, a byte at a time; valid UTF-8 is kept.
      {"\"a\xff\xfe"
       "b\"",
       "a\xEF\xBF\xBD\xEF\xBF\xBD"
       "b"},
      {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xC3\"", "\xEF\xBF\xBD"},
      {"\"\xC3\\n\"", "\xEF\xBF\xBD\n"},
  };
  for (const auto& [json, text] : cases) EXPECT_EQ(stringOf(json), text) << json;
}

TEST(JSONReader, FindsWhatEndsOrEscapesAStringAtAnyOffset) {
  // Long strings are scanned several bytes at a time: whatever needs
  // attention must be found wherever it stands.
  struct special {
    std::string written;
    std::string read;  // empty: the string is invalid there
  };
  // Only the raw control byte 0x1f is refused; DEL (0x7f) and a space are taken as they are.
  const special specials[] = {
      {"\\n", "\n"},
      {"\\u00e9", "\xC3\xA9"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xff", "\xEF\xBF\xBD"},
      {"\x1f", ""},
      {"\x7f", "\x7f"},
      {" ", " "},
  };
  // Every string has 19 filler bytes, offset 'a's before the special and the rest 'b's after it,
  // so each special is tried at every offset from 0 to 19 in a string of the same length.
  for (std::size_t offset = 0; offset < 20; ++offset) {
    for (const special& s : specials) {
      const std::string before(offset, 'a'), after(19 - offset, 'b');
      const std::string json = "\"" + before + s.written + after + "\"";
      jsonReader reader(json);
      std::string_view value;
      const bool read = reader.readString(value) && reader.finish();
      EXPECT_EQ(read, !s.read.empty()) << json;
      if (read) {
        EXPECT_EQ(value, before + s.read + after) << json;
      }
    }
    // A string of offset 'a's must read with trailing white space and must fail once its closing
    // quote is cut off.
    const std::string shorter = "\"" + std::string(offset, 'a') + "\"";
    EXPECT_EQ(stringOf(shorter + "   "), std::string(offset, 'a'));
    EXPECT_FALSE(valid(shorter.substr(0, shorter.size() - 1))) << shorter;
  }
}

// Exactly one complete value is accepted. Trailing or leading commas, single quotes, leading
// zeros, a bare "." or exponent, "+", capitalized literals, raw tabs in strings, bad escapes and a
// second value all fail. The s literals keep the embedded NUL bytes in the text.
TEST(JSONReader, AcceptsOnlyOneValidValue) {
  for (const char* json : {"0", "-0", "-1.5e+3", "1E-2", "true", "false", "null", " \t\r\n[] ",
                           R"({"a":{"b":[{}]}})", "[1,[2,[3]],{\"\":\"\"}]"}) {
    EXPECT_TRUE(valid(json)) << json;
  }
  for (const std::string& json :
       {""s, " "s, "{"s, "]"s, "[1,]"s, "[,1]"s, "{\"a\":1,}"s, "{\"a\" 1}"s, "{1:2}"s, "{'a':1}"s,
        "[1 2]"s, "01"s, "1."s, ".5"s, "+1"s, "1e"s, "1e+"s, "-"s, "tru"s, "nul"s, "True"s,
        "\"a\tb\""s, "\"\\x\""s, "\"\\u12G4\""s, "\"open"s, "[] []"s, "NaN"s,
        // No byte-order mark before and no NUL after the value.
        "\xEF\xBB\xBF{}"s, "{}\0"s, "\0"s}) {
    EXPECT_FALSE(valid(json)) << json;
  }
}

// After "x" the reader is failed: peek reports none, and every later call, finish included,
// returns false.
TEST(JSONReader, StaysFailedAfterTheFirstInvalidToken) {
  jsonReader reader("[1, x, 2]");
  std::string_view number;
  ASSERT_TRUE(reader.enterArray());
  ASSERT_TRUE(reader.nextElement());
  ASSERT_TRUE(reader.readNumber(number));
  ASSERT_TRUE(reader.nextElement());
  EXPECT_EQ(reader.peek(), jsonKind::none);
  EXPECT_TRUE(reader.failed());
  EXPECT_FALSE(reader.skipValue());
  EXPECT_FALSE(reader.nextElement());
  EXPECT_FALSE(reader.finish());
  EXPECT_EQ(reader.peek(), jsonKind::none);
}

// Numbers that overflow a double are refused at any depth unless hugeNumbers::allowed is passed.
// Underflow reads as 0, and a 30-digit integer is fine since it fits in a double.
TEST(JSONReader, RefusesHugeNumbersWhereverTheyStandUnlessAllowed) {
  EXPECT_FALSE(valid(R"({"x":[1e400]})"));
  EXPECT_EQ(problemOf(R"({"x":[-1E+400]})"), "number overflow parsing '-1E+400'");
  EXPECT_FALSE(valid("1" + std::string(400, '0')));
  EXPECT_TRUE(valid(R"({"x":[1e400, -1e400]})", hugeNumbers::allowed));
  // Too small for a double is fine: it reads as 0.
  EXPECT_TRUE(valid("[1e-400, 1e308, 123456789012345678901234567890]"));
}

// Arrays and objects count alike toward the limit: 10000 levels pass and 10001 fail with this
// message. A million levels must also come back false.
TEST(JSONReader, LimitsNestingWithoutRecursion) {
  EXPECT_TRUE(valid(nested(10000)));
  EXPECT_EQ(problemOf(nested(10001)), "nesting deeper than 10000 levels");
  std::string objects;
  for (int i = 0; i < 10001; ++i) objects += R"({"a":)";
  EXPECT_EQ(problemOf(objects + "1" + std::string(10001, '}')), "nesting deeper than 10000 levels");
  EXPECT_FALSE(valid(nested(1000000)));

  // Levels entered by the caller count too.
  const std::string deep = "{\"a\":" + nested(9999) + "}";
  // The object the caller entered is level 1, so 9999 arrays inside it reach 10000 and pass, while
  // 10000 arrays reach 10001 and make skipValue fail.
  jsonReader reader(deep);
  std::string_view name;
  ASSERT_TRUE(reader.enterObject() && reader.nextMember(name));
  EXPECT_TRUE(reader.skipValue());
  const std::string tooDeep = "{\"a\":" + nested(10000) + "}";
  jsonReader deeper(tooDeep);
  ASSERT_TRUE(deeper.enterObject() && deeper.nextMember(name));
  EXPECT_FALSE(deeper.skipValue());
}

// The messages match parseJSON's wording, as the {"a": case shows with the same text in both
// tests. The column is that of the last byte read: in "[1 2]" the 2 stands at column 4.
TEST(JSONReader, WordsProblemsAsTheValueBuilderDoes) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"a":)",
       "parse error at line 1, column 6: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      {"",
       "parse error at line 1, column 1: syntax error while parsing value - unexpected end "
       "of input; expected '[', '{', or a literal"},
      {"{} x",
       "parse error at line 1, column 4: syntax error while parsing value - invalid "
       "literal; last read: '{} x'; expected end of input"},
      {"[1 2]",
       "parse error at line 1, column 4: syntax error while parsing array - unexpected "
       "number literal; expected ']'"},
      {"{1:2}",
       "parse error at line 1, column 2: syntax error while parsing object key - "
       "unexpected number literal; expected string literal"},
      {R"({"a" 1})",
       "parse error at line 1, column 6: syntax error while parsing object "
       "separator - unexpected number literal; expected ':'"},
      {R"({"a":1 "b"})",
       "parse error at line 1, column 10: syntax error while parsing object - "
       "unexpected string literal; expected '}'"},
      // What it last read runs from the last string or number on.
      {R"({"a":tru})",
       "parse error at line 1, column 9: syntax error while parsing value - "
       "invalid literal; last read: '\"a\":tru}'"},
      {"[-x]",
       "parse error at line 1, column 3: syntax error while parsing value - invalid "
       "number; expected digit after '-'; last read: '-x'"},
      {"[1.]",
       "parse error at line 1, column 4: syntax error while parsing value - invalid "
       "number; expected digit after '.'; last read: '1.]'"},
      {"[1e]",
       "parse error at line 1, column 4: syntax error while parsing value - invalid "
       "number; expected '+', '-', or digit after exponent; last read: '1e]'"},
      {"[1e-]",
       "parse error at line 1, column 5: syntax error while parsing value - invalid "
       "number; expected digit after exponent sign; last read: '1e-]'"},
      {R"(["\q"])",
       "parse error at line 1, column 4: syntax error while parsing value - invalid "
       "string: forbidden character after backslash; last read: '\"\\q'"},
      {R"(["\u12x"])",
       "parse error at line 1, column 7: syntax error while parsing value - "
       "invalid string: '\\u' must be followed by 4 hex digits; last read: "
       "'\"\\u12x'"},
      {"[\"open",
       "parse error at line 1, column 7: syntax error while parsing value - invalid "
       "string: missing closing quote; last read: '\"open'"},
      // Control bytes are shown by their code.
      {"[\"a\tb\"]",
       "parse error at line 1, column 4: syntax error while parsing value - "
       "invalid string: control character U+0009 (HT) must be escaped to \\u0009 or "
       "\\t; last read: '\"a<U+0009>'"},
      {"[\"\x01\"]",
       "parse error at line 1, column 3: syntax error while parsing value - invalid "
       "string: control character U+0001 (SOH) must be escaped to \\u0001; last "
       "read: '\"<U+0001>'"},
      // Lines count from 1, columns from the line start; a line end read last
      // starts the next line.
      {"[1,\n 2\n x]",
       "parse error at line 3, column 2: syntax error while parsing array - "
       "invalid literal; last read: '2<U+000A> x'; expected ']'"},
      {"[\"a\nb\"]",
       "parse error at line 2, column 0: syntax error while parsing value - "
       "invalid string: control character U+000A (LF) must be escaped to \\u000A "
       "or \\n; last read: '\"a<U+000A>'"},
      // After a number, the line end the builder looked at and gave back
      // leaves it at column 0 of the number's line.
      {"[1 2\n]",
       "parse error at line 1, column 0: syntax error while parsing array - "
       "unexpected number literal; expected ']'"},
      // A byte of invalid UTF-8 counts as the three bytes of U+FFFD.
      {"[\"\xff\", x]",
       "parse error at line 1, column 9: syntax error while parsing value - "
       "invalid literal; last read: '\"\xEF\xBF\xBD\", x'"},
      {"[\xff]",
       "parse error at line 1, column 2: syntax error while parsing value - invalid "
       "literal; last read: '[\xEF'"},
      {"[1e400]", "number overflow parsing '1e400'"},
  };
  // In the 0xFF case the x is at column 9 because the bad byte counts as three: [ is column 1, the
  // quote 2, U+FFFD 3 to 5, the quote 6, the comma 7, the space 8 and x 9. The well-formed "[1]"
  // leaves problem() empty.
  for (const auto& [json, message] : cases) EXPECT_EQ(problemOf(json), message) << json;
  EXPECT_EQ(problemOf("[1]"), "");
}

// jsonInteger succeeds only for integer text within int64, so "100.0", "1e2" and 2^63 fail it
// although their values are whole. jsonDouble fails on overflow, whether from an exponent or from
// 401 digits, while 1e-400 reads as 0.
TEST(JSONNumbers, IntegersAndDoubles) {
  struct Case {
    std::string number;
    bool integer;
    std::int64_t integerValue;
    bool fits;
    double doubleValue;
  };
  const Case cases[] = {
      {"0", true, 0, true, 0},
      {"-0", true, 0, true, -0.0},
      {"9223372036854775807", true, INT64_MAX, true, 9223372036854775807.0},
      {"-9223372036854775808", true, INT64_MIN, true, -9223372036854775808.0},
      {"9223372036854775808", false, 0, true, 9223372036854775808.0},
      {"100.0", false, 0, true, 100},
      {"1e2", false, 0, true, 100},
      {"-2.5E-1", false, 0, true, -0.25},
      {"1e400", false, 0, false, 0},
      {"-1e400", false, 0, false, 0},
      {"1e-400", false, 0, true, 0},
      {"1" + std::string(400, '0'), false, 0, false, 0},
  };
  for (const Case& c : cases) {
    std::int64_t integer = 0;
    double value = 0;
    EXPECT_EQ(jsonInteger(c.number, integer), c.integer) << c.number;
    if (c.integer) {
      EXPECT_EQ(integer, c.integerValue) << c.number;
    }
    EXPECT_EQ(jsonDouble(c.number, value), c.fits) << c.number;
    if (c.fits) {
      EXPECT_EQ(value, c.doubleValue) << c.number;
    }
  }
}

// An exact match wins wherever it stands in the list. Otherwise the first field equal except for
// ASCII letter case is picked, and if there is none the result is noField. There is no prefix
// matching and no mapping between dash and underscore. "@" and "`" differ by 0x20 like a case
// pair, but they are not letters and do not match.
TEST(MatchField, ExactNameElseTheFirstThatDiffersOnlyInLetterCase) {
  struct Case {
    std::string name;
    std::vector<std::string_view> fields;
    std::size_t field;
  };
  const Case cases[] = {
      {"mailbox", {"api_key", "mailbox"}, 1},
      {"MailBox", {"api_key", "mailbox"}, 1},
      {"mailbox", {"Mailbox", "mailbox"}, 1},  // the exact name wins over an earlier loose one
      {"MAILBOX", {"Mailbox", "mailbox"}, 0},  // else the first loose one
      {"mailboxes", {"mailbox"}, noField},
      {"mail", {"mailbox"}, noField},
      {"", {"a", ""}, 1},
      {"x", {}, noField},
      {"base_url", {"BASE_URL"}, 0},
      {"base-url", {"base_url"}, noField},
      // Only ASCII letters fold.
      {"\xC3\x89", {"\xC3\xA9"}, noField},
      {"@", {"`"}, noField},
  };
  for (const Case& c : cases) EXPECT_EQ(matchField(c.name, c.fields), c.field) << c.name;
}

}  // namespace
}  // namespace marvolin
