#include "text/streamed_json.h"

#include <gtest/gtest.h>

#include <utility>

namespace marvolin {
namespace {

// A string member written in pieces of four bytes; it notes where the buffer
// it writes into stands, before and after.
streamedValue pieces(std::size_t count, std::vector<const char*>* buffers) {
  return verbatimStringValue(count * 4, [count, buffers](std::string& out) {
    buffers->push_back(out.data());
    for (std::size_t i = 0; i < count; ++i) out += "QUJD";
    buffers->push_back(out.data());
  });
}

TEST(StreamedObject, WritesMembersInByteOrderOfTheirKeys) {
  streamedObject object;
  object.set("send", jsonValue(true));
  object.set("b", encodedValue("1"));
  object.set("a", jsonValue(nlohmann::json{{"z", 1}, {"y", "<&>"}}));
  object.set("\xc3\xa9", jsonValue(nullptr));
  object.set("B", arrayValue({encodedValue("1"), jsonValue("x"), arrayValue({})}));
  object.set("a\"", jsonValue(2.5));
  const std::size_t size = object.size();
  const std::string text = std::move(object).encode();
  EXPECT_EQ(text,
            R"({"B":[1,"x",[]],"a":{"y":"\u003c\u0026\u003e","z":1},"a\"":2.5,"b":1,"send":true,)"
            "\"\xc3\xa9\":null}");
  EXPECT_EQ(size, text.size());
}

TEST(StreamedObject, ALaterValueReplacesAnEarlierOne) {
  streamedObject object;
  object.set("documents", encodedValue(R"(["from files"])"));
  object.set("mailbox", jsonValue("ZKWT"));
  EXPECT_TRUE(object.contains("documents"));
  object.set("documents", jsonValue(nullptr));
  const std::size_t size = object.size();
  const std::string text = std::move(object).encode();
  EXPECT_EQ(text, R"({"documents":null,"mailbox":"ZKWT"})");
  EXPECT_EQ(size, text.size());
}

TEST(StreamedObject, EmptyContainers) {
  EXPECT_EQ(streamedObject().encode(), "{}");
  EXPECT_EQ(streamedObject().size(), 2u);
  EXPECT_EQ(arrayValue({}).size, 2u);
  streamedObject outer;
  outer.set("inner", streamedObject().value());
  EXPECT_EQ(std::move(outer).encode(), R"({"inner":{}})");
}

TEST(StreamedObject, NestedStreamedValuesGoStraightIntoOneBufferOfTheFinalSize) {
  std::vector<const char*> buffers;
  std::vector<streamedValue> documents;
  for (std::size_t count : {0u, 1u, 1000u}) {
    streamedObject document;
    document.set("filename", jsonValue("a.pdf"));
    document.set("content", pieces(count, &buffers));
    documents.push_back(std::move(document).value());
  }
  streamedObject body;
  body.set("documents", arrayValue(std::move(documents)));
  body.set("mailbox", jsonValue("ZKWT"));
  const std::size_t size = body.size();
  const std::string text = std::move(body).encode();

  std::string expected = R"({"documents":[{"content":"","filename":"a.pdf"},)"
                         R"({"content":"QUJD","filename":"a.pdf"},{"content":")";
  for (int i = 0; i < 1000; ++i) expected += "QUJD";
  expected += R"(","filename":"a.pdf"}],"mailbox":"ZKWT"})";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(size, text.size());
  ASSERT_EQ(buffers.size(), 6u);
  for (const char* buffer : buffers) EXPECT_EQ(buffer, text.data());
}

}  // namespace
}  // namespace marvolin
