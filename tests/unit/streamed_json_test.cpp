#include "json/streamed_json.h"

#include <gtest/gtest.h>

#include <utility>

namespace marvolin {
namespace {

// The text of a value without later contents.
std::string textOf(streamedValue value) {
  EXPECT_LE(value.parts.size(), 1u);
  return value.parts.empty() ? "" : value.parts.front().text;
}

streamedPart text(std::string literal) { return {std::move(literal), std::nullopt}; }
streamedPart later(std::size_t content) { return {"", content}; }

TEST(StreamedObject, WritesMembersInByteOrderOfTheirKeys) {
  streamedObject object;
  object.set("send", jsonValue(true));
  object.set("b", encodedValue("1"));
  object.set("a", jsonValue(nlohmann::json{{"z", 1}, {"y", "<&>"}}));
  object.set("\xc3\xa9", jsonValue(nullptr));
  object.set("B", arrayValue({encodedValue("1"), jsonValue("x"), arrayValue({})}));
  object.set("a\"", jsonValue(2.5));
  EXPECT_EQ(textOf(std::move(object).value()),
            R"({"B":[1,"x",[]],"a":{"y":"\u003c\u0026\u003e","z":1},"a\"":2.5,"b":1,"send":true,)"
            "\"\xc3\xa9\":null}");
}

TEST(StreamedObject, ALaterValueReplacesAnEarlierOne) {
  streamedObject object;
  object.set("documents", laterStringValue(0));
  object.set("mailbox", jsonValue("ZKWT"));
  EXPECT_TRUE(object.contains("documents"));
  object.set("documents", jsonValue(nullptr));
  EXPECT_EQ(textOf(std::move(object).value()), R"({"documents":null,"mailbox":"ZKWT"})");
}

TEST(StreamedObject, EmptyContainers) {
  EXPECT_EQ(textOf(streamedObject().value()), "{}");
  EXPECT_EQ(textOf(arrayValue({})), "[]");
  streamedObject outer;
  outer.set("inner", streamedObject().value());
  EXPECT_EQ(textOf(std::move(outer).value()), R"({"inner":{}})");
}

TEST(StreamedObject, LaterContentsStandBetweenTheirQuotesWithTheTextAroundThemJoined) {
  std::vector<streamedValue> documents;
  for (std::size_t content : {2u, 0u, 1u}) {
    streamedObject document;
    document.set("filename", jsonValue("a.pdf"));
    document.set("content", laterStringValue(content));
    documents.push_back(std::move(document).value());
  }
  streamedObject body;
  body.set("documents", arrayValue(std::move(documents)));
  body.set("mailbox", jsonValue("ZKWT"));
  const std::vector<streamedPart> expected = {
      text(R"({"documents":[{"content":")"),
      later(2),
      text(R"(","filename":"a.pdf"},{"content":")"),
      later(0),
      text(R"(","filename":"a.pdf"},{"content":")"),
      later(1),
      text(R"(","filename":"a.pdf"}],"mailbox":"ZKWT"})"),
  };
  EXPECT_EQ(std::move(body).value().parts, expected);
}

}  // namespace
}  // namespace marvolin
