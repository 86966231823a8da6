/*
 * Checks decodeLatest, which reads an update feed into latestInfo. Known keys match exactly or
 * ignoring letter case. A later key replaces an earlier one, while download maps merge. Nulls
 * leave fields empty. Wrong types throw, except for sha256 and signatures, whose faults are kept
 * as problem text. Depth and size are bounded. The file also checks trimSite.
 */
#include "update/feed.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "error.h"

namespace marvolin {
namespace {

using textMap = std::map<std::string, std::string>;

// `depth` brackets on each side of `inner`. For example, nested(2, "x") is "[[x]]".
std::string nested(int depth, const std::string& inner = "") {
  return std::string(static_cast<std::size_t>(depth), '[') + inner +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(DecodeLatest, TakesTheKnownKeysExactOrWithoutLetterCase) {
  // "version" comes after "VERSION" and wins. "Base_URL" matches regardless of case. The unknown
  // "extra" is skipped, a null download becomes "", and text after the closing brace is ignored.
  const latestInfo info = decodeLatest(
      R"({"VERSION":"v0.0.1","version":"v1.0.0","Base_URL":"https://x","extra":[1,{"a":null}],)"
      R"("downloads":{"linux-amd64":"https://x/a","darwin-arm64":null},)"
      R"("sha256":{"linux-amd64":"ab12"}} and then something else)");
  EXPECT_EQ(info.Version, "v1.0.0");
  EXPECT_EQ(info.BaseURL, "https://x");
  EXPECT_EQ(info.Downloads, (textMap{{"darwin-arm64", ""}, {"linux-amd64", "https://x/a"}}));
  EXPECT_EQ(info.SHA256, (textMap{{"linux-amd64", "ab12"}}));
}

TEST(DecodeLatest, ALaterKeyReplacesAnEarlierOneHoweverItMatchedAndMapsAddUp) {
  const latestInfo info = decodeLatest(
      R"({"version":"v1","Version":"v2","downloads":{"a":"x","b":"old"},)"
      R"("DOWNLOADS":{"b":"y","B":"z"},"sha256":{"a":"1"},"sha256":null,"sha256":{"c":"3"}})");
  EXPECT_EQ(info.Version, "v2");
  EXPECT_EQ(info.Downloads, (textMap{{"B", "z"}, {"a", "x"}, {"b", "y"}}));
  EXPECT_EQ(info.SHA256, (textMap{{"c", "3"}}));
}

TEST(DecodeLatest, NullsLeaveFieldsEmpty) {
  // A top-level null, all-null members, and an empty object all leave every field empty.
  for (const char* body : {"null", R"({"version":null,"downloads":null,"sha256":null})", " {} "}) {
    const latestInfo info = decodeLatest(body);
    EXPECT_EQ(info.Version, "") << body;
    EXPECT_TRUE(info.Downloads.empty()) << body;
    EXPECT_TRUE(info.SHA256.empty()) << body;
  }
}

TEST(DecodeLatest, RefusesWrongTypesAndInvalidText) {
  // Cases include wrong member types, a non-string download value, a top-level string or number,
  // empty text, and cut-off objects. Each one throws.
  for (const char* body :
       {R"({"version":1})", R"({"base_url":true})", R"({"downloads":"x"})",
        R"({"downloads":{"k":1}})", R"("v1")", "12", "", "{", R"({"version":"v1")"}) {
    EXPECT_THROW(decodeLatest(body), Error) << body;
  }
}

TEST(DecodeLatest, ChecksOfTheWrongTypeAreKeptAsProblems) {
  struct checkCase {
    std::string members, sha256Problem, signaturesProblem;
  };
  // These members don't make decoding fail. Their faults are recorded in SHA256Problem and
  // SignaturesProblem, and a null entry inside signatures causes no problem.
  const checkCase cases[] = {
      {R"("sha256":[],"signatures":"x")",
       R"(latest.json: "sha256" heeft het verkeerde type (array in plaats van object))",
       R"(latest.json: "signatures" heeft het verkeerde type (string in plaats van object))"},
      {R"("sha256":{"k":"a","l":2},"signatures":{"k":null})",
       R"(latest.json: "sha256".l heeft het verkeerde type (number in plaats van string))", ""},
      {R"("sha256":null,"signatures":{})", "", ""},
      // A name from the feed is shown harmlessly.
      {R"("sha256":{"a\rb":[]},"signatures":{"\n":5})",
       R"(latest.json: "sha256".a^Mb heeft het verkeerde type (array in plaats van string))",
       R"(latest.json: "signatures".^J heeft het verkeerde type (number in plaats van string))"},
  };
  for (const checkCase& c : cases) {
    const latestInfo info = decodeLatest(R"({"version":"v1",)" + c.members + "}");
    EXPECT_EQ(info.Version, "v1") << c.members;
    EXPECT_EQ(info.SHA256Problem, c.sha256Problem) << c.members;
    EXPECT_EQ(info.SignaturesProblem, c.signaturesProblem) << c.members;
    // One wrongly typed entry leaves SHA256 empty, even when other entries such as "k" were
    // strings.
    if (!c.sha256Problem.empty()) {
      EXPECT_TRUE(info.SHA256.empty()) << c.members;
    }
  }
}

TEST(DecodeLatest, ReadsInvalidUTF8AsReplacementCharacters) {
  // The invalid byte 0xFF becomes the UTF-8 bytes of the replacement character U+FFFD.
  EXPECT_EQ(decodeLatest("{\"version\":\"v1\xff\"}").Version, "v1\xEF\xBF\xBD");
}

TEST(DecodeLatest, NestingIsBoundedBeforeDecoding) {
  // 9999 arrays inside the outer object decode. One more array throws.
  EXPECT_EQ(decodeLatest(R"({"version":"v1","x":)" + nested(9999) + "}").Version, "v1");
  EXPECT_THROW(decodeLatest(R"({"version":"v1","x":)" + nested(10000) + "}"), Error);
  // Far deeper than any stack would take, and cut off at the read limit.
  EXPECT_THROW(decodeLatest(nested(1000000)), Error);
}

TEST(DecodeLatest, ReadsNoFurtherThanTheLimit) {
  std::string body = R"({"version":"v1","x":")";
  // The closing quote and brace take the last 2 bytes, so 'y' fills the rest up to exactly
  // maxFeedBytes.
  body += std::string(maxFeedBytes - body.size() - 2, 'y') + "\"}";
  ASSERT_EQ(body.size(), maxFeedBytes);
  // Text past the limit is never read, so the trailing word does no harm.
  EXPECT_EQ(decodeLatest(body + "trailing").Version, "v1");
  // One more 'y' pushes the closing brace past the limit, and the object is cut off.
  body.insert(body.size() - 2, "y");
  EXPECT_THROW(decodeLatest(body), Error);
}

TEST(TrimSite, RemovesEveryTrailingSlash) {
  EXPECT_EQ(trimSite("https://d.example///"), "https://d.example");
  EXPECT_EQ(trimSite("https://d.example/pad"), "https://d.example/pad");
  // Even a text made only of slashes is trimmed to empty.
  EXPECT_EQ(trimSite("///"), "");
}

}  // namespace
}  // namespace marvolin
