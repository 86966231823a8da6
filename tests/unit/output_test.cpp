#include "cli/output.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "json/json_indent.h"
#include "json/json_reader.h"

namespace marvolin {
namespace {

std::string printed(bool json, std::string_view body) {
  globalOpts opts;
  opts.json = json;
  testing::internal::CaptureStdout();
  output(opts, body);
  return testing::internal::GetCapturedStdout();
}

std::string nested(std::string_view open, std::string_view close, int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text.append(open);
  for (int i = 0; i < depth; ++i) text.append(close);
  return text;
}

TEST(Output, RawModeWritesTheBodyWithOneFinalLineEnd) {
  EXPECT_EQ(printed(true, "{}"), "{}\n");
  EXPECT_EQ(printed(true, "{}\n"), "{}\n");
  EXPECT_EQ(printed(true, ""), "");
  EXPECT_EQ(printed(true, "{ \"a\" :1}\n\n"), "{ \"a\" :1}\n\n");
  EXPECT_EQ(printed(true, "not json"), "not json\n");
}

TEST(Output, IndentedModeReindentsJSON) {
  EXPECT_EQ(printed(false, R"({"a":[1,2],"b":{}})"),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    2\n"
            "  ],\n"
            "  \"b\": {}\n"
            "}\n");
  // The answer's own line end stays, then output adds one.
  EXPECT_EQ(printed(false, "{}\n"), "{}\n\n");
}

TEST(Output, IndentedModeWritesWhatIsNotJSONUnchanged) {
  EXPECT_EQ(printed(false, ""), "\n");
  const std::string html = "<!DOCTYPE html>\n<html><body>Bad Gateway</body></html>";
  EXPECT_EQ(printed(false, html), html + "\n");
  // Nothing of a half-done re-indentation shows.
  EXPECT_EQ(printed(false, R"({"a":[1,2)"), "{\"a\":[1,2\n");
  EXPECT_EQ(printed(false, "{} trailing"), "{} trailing\n");
  const std::string tooDeep = nested("[", "]", maxJSONDepth + 1);
  EXPECT_EQ(printed(false, tooDeep), tooDeep + "\n");
}

TEST(ReindentJSON, ReindentsValidDocuments) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      // White space between tokens is dropped, including inside empty containers.
      {"{ \"a\" :\t[ 1 ,{ \"b\" : null } ],\r\n\"c\":[ ] , \"d\" : {\n} }",
       "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ],\n  \"c\": [],\n  \"d\": "
       "{}\n}"},
      {"[[],[{}],[[true,false]]]",
       "[\n  [],\n  [\n    {}\n  ],\n  [\n    [\n      true,\n      false\n    ]\n  ]\n]"},
      // Leading white space is dropped, trailing white space kept as it is.
      {" \t\r\n[ ]", "[]"},
      {"\n  42 \r\n\t", "42 \r\n\t"},
      {"\"text\"\n", "\"text\"\n"},
      {"null", "null"},
      // Numbers keep their exact characters.
      {"[1.0E+2,-0,0.5e-3,2E7,123456789012345678901234567890,-1.50]",
       "[\n  1.0E+2,\n  -0,\n  0.5e-3,\n  2E7,\n  123456789012345678901234567890,\n  -1.50\n]"},
      // Escapes stay as written, also in keys.
      {R"({"k\u00e9\"":"\"\\\/\b\f\n\r\t\u00E9\ud83d\ude00"})",
       "{\n  \"k\\u00e9\\\"\": \"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00E9\\ud83d\\ude00\"\n}"},
      // Raw UTF-8 and invalid bytes inside strings are copied as they came.
      {"[\"Zo\xC3\xAB\",\"\xFF\xFE\xC3\",\"\x7F\xA2\xDC\"]",
       "[\n  \"Zo\xC3\xAB\",\n  \"\xFF\xFE\xC3\",\n  \"\x7F\xA2\xDC\"\n]"},
      // Duplicate keys and member order are kept.
      {R"({"b":1,"a":2,"b":3})", "{\n  \"b\": 1,\n  \"a\": 2,\n  \"b\": 3\n}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reindentJSON(c.in), std::optional<std::string>(c.out)) << c.in;
  }
  EXPECT_EQ(reindentJSON("[1,{\"a\":[2]}]", "\t"),
            std::optional<std::string>("[\n\t1,\n\t{\n\t\t\"a\": [\n\t\t\t2\n\t\t]\n\t}\n]"));
}

TEST(ReindentJSON, ReindentsLongNumbersAndDeepIndentation) {
  // A number longer than a short copy, at the end of the text and before more.
  const std::string digits(100, '7');
  EXPECT_EQ(reindentJSON(digits), digits);
  EXPECT_EQ(reindentJSON("[" + digits + ".5e-3," + digits + "]"),
            "[\n  " + digits + ".5e-3,\n  " + digits + "\n]");
  // Lines indented deeper than the usual depths, with a wide indentation.
  const int depth = 40;
  std::string expected;
  for (int i = 0; i < depth; ++i) expected += "[\n" + std::string((i + 1) * 4, '-');
  expected += "1";
  for (int i = depth - 1; i >= 0; --i) expected += "\n" + std::string(i * 4, '-') + "]";
  EXPECT_EQ(reindentJSON(nested("[", "]", depth).insert(depth, "1"), "----"), expected);
}

TEST(ReindentJSON, RejectsInvalidDocuments) {
  const std::string cases[] = {
      "",
      " \n\t",
      "{} {}",
      "1 2",
      "[1,]",
      "[,1]",
      R"({"a":1,})",
      R"({"a" 1})",
      R"({"a":})",
      "{1:2}",
      "{'a':1}",
      "[1",
      R"({"a":)",
      R"({"a")",
      "[1 2]",
      R"({"a":1 "b":2})",
      "]",
      "[}",
      "{]",
      R"({"a":1}})",
      "[1]]",
      // Strings.
      "\"abc",
      R"("a\x")",
      R"("\u12G4")",
      R"("\u12")",
      "\"\\",
      "\"a\tb\"",
      std::string("\"\0\"", 3),
      "\"\x1F\"",
      // Numbers.
      "01",
      "-",
      "-01",
      "1.",
      ".5",
      "1.e3",
      "1e",
      "1e+",
      "+1",
      "0x10",
      "1_000",
      "Infinity",
      "NaN",
      // Literals.
      "tru",
      "nul",
      "True",
      "nulll",
      "[truefalse]",
      // White space other than space, tab, CR and LF; a byte order mark.
      "{}\v",
      "\f{}",
      "\xEF\xBB\xBF{}",
      std::string("{}\0", 3),
      // An HTML page.
      "<html><body>502</body></html>",
  };
  for (const std::string& c : cases) {
    EXPECT_EQ(reindentJSON(c), std::nullopt) << c;
  }
}

TEST(ReindentJSON, FindsEveryStopByteInStringsOfAnyLength) {
  // The string scanner tests several bytes at a time; put each kind of byte
  // at every position of strings of many lengths.
  for (std::size_t length = 1; length <= 24; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      const auto with = [&](std::string_view inserted) {
        std::string body(length, 'a');
        body.replace(at, 1, inserted);
        return "\"" + body + "\"";
      };
      for (std::string_view ok : {"\\\"", "\\\\", "\\u0041", "\x7F", "\x80", "\xA2", "\xDC", " "}) {
        const std::string doc = with(ok);
        EXPECT_EQ(reindentJSON(doc), std::optional<std::string>(doc)) << length << " " << at;
      }
      for (std::string_view bad : {std::string_view("\x1F"), std::string_view("\n"),
                                   std::string_view("\\q"), std::string_view("\0", 1)}) {
        EXPECT_EQ(reindentJSON(with(bad)), std::nullopt) << length << " " << at;
      }
      // An unescaped quote ends the string early: what follows is extra text.
      EXPECT_EQ(reindentJSON(with("\"")), std::nullopt) << length << " " << at;
    }
  }
}

TEST(ReindentJSON, AcceptsNestingUpToTheDepthLimit) {
  // Without indentation the text stays small: one bracket per line, the
  // innermost (empty) array counting as a level of its own.
  std::string expected;
  for (int i = 1; i < maxJSONDepth; ++i) expected += "[\n";
  expected += "[]";
  for (int i = 1; i < maxJSONDepth; ++i) expected += "\n]";
  EXPECT_EQ(reindentJSON(nested("[", "]", maxJSONDepth), ""), expected);
  EXPECT_EQ(reindentJSON(nested("[", "]", maxJSONDepth + 1), ""), std::nullopt);

  const auto objects = [](int depth) {
    return nested("{\"k\":", "}", depth - 1).insert(static_cast<std::size_t>(depth - 1) * 5, "{}");
  };
  EXPECT_TRUE(reindentJSON(objects(maxJSONDepth), "").has_value());
  EXPECT_EQ(reindentJSON(objects(maxJSONDepth + 1), ""), std::nullopt);

  const std::string mixed = nested("[{\"k\":", "}]", maxJSONDepth / 2)
                                .insert(static_cast<std::size_t>(maxJSONDepth / 2) * 6, "1");
  EXPECT_TRUE(reindentJSON(mixed, "").has_value());
  EXPECT_EQ(reindentJSON("[" + mixed + "]", ""), std::nullopt);
}

TEST(WriteReindentedJSON, WritesTheSameTextInPiecesAndNothingOfAnInvalidDocument) {
  // Many small tokens across piece boundaries, and a string longer than a piece.
  std::string doc = "[";
  for (int i = 0; i < 20000; ++i) doc += R"({"n":)" + std::to_string(i) + R"(,"t":"\u00e9x"},)";
  doc += "\"" + std::string(300 * 1024, 'a') + "\",[[]]] \n";
  const std::optional<std::string> whole = reindentJSON(doc);
  ASSERT_TRUE(whole.has_value());

  std::string written;
  std::size_t pieces = 0;
  EXPECT_TRUE(writeReindentedJSON(doc, [&](std::string_view piece) {
    written += piece;
    ++pieces;
  }));
  EXPECT_EQ(written, *whole);
  EXPECT_GT(pieces, 2u);

  // The fault comes last, after many pieces' worth of valid text.
  for (const std::string& bad : {doc + "]", doc.substr(0, doc.size() - 3)}) {
    bool called = false;
    EXPECT_FALSE(writeReindentedJSON(bad, [&](std::string_view) { called = true; }));
    EXPECT_FALSE(called);
  }
}

}  // namespace
}  // namespace marvolin
