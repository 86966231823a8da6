/*
 * Checks readDataObject on the text given to --data. A JSON object decodes to its value, with
 * surrounding spaces allowed. A JSON null gives an empty optional. Every other value, and any text
 * the reader can't parse, throws an Error. That Error's cause holds the specific reason, and its
 * message puts a fixed "--data" prefix before that reason.
 */
#include "commands/helpers/data_document.h"

#include <gtest/gtest.h>

#include "error.h"

namespace marvolin {
namespace {

TEST(DataDocument, DecodesAnObjectAndNothingForNull) {
  // The key "a" appears twice. The later value, 2, is kept, as the expected object on the next
  // lines shows.
  const auto object = readDataObject(R"( {"a":1,"b":{"c":[true]},"a":2} )");
  ASSERT_TRUE(object.has_value());
  EXPECT_EQ(*object, (nlohmann::json{{"a", 2}, {"b", {{"c", {true}}}}}));
  // Null gives no object instead of an error, and spaces or a newline around it change nothing.
  EXPECT_FALSE(readDataObject("null").has_value());
  EXPECT_FALSE(readDataObject(" null\n").has_value());
}

TEST(DataDocument, RefusesWhatIsNotAnObjectWithTheReasonAsCause) {
  const std::pair<std::string, std::string> cases[] = {
      {"[1]", "geen JSON-object maar een array"},
      {R"("x")", "geen JSON-object maar een string"},
      {"12", "geen JSON-object maar een getal"},
      {"-1.5", "geen JSON-object maar een getal"},
      {"false", "geen JSON-object maar een boolean"},
  };
  for (const auto& [data, reason] : cases) {
    try {
      readDataObject(data);
      // This is reached only if the call returned instead of throwing.
      ADD_FAILURE() << data;
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), "--data is geen geldige JSON: " + reason);
      ASSERT_NE(e.cause(), nullptr);
      EXPECT_EQ(e.cause()->message(), reason);
    }
  }
}

TEST(DataDocument, KeepsTheReadersMessageAsCause) {
  // The cases are an object cut off after a key, empty text, two documents in a row, and a number
  // beyond the range of a double. The reader's wording isn't fixed, so the test only checks that
  // the cause's message is non-empty and appears after the prefix.
  for (const std::string data : {"{\"a\":", "", "{} {}", "{\"a\":1e400}"}) {
    try {
      readDataObject(data);
      ADD_FAILURE() << data;
    } catch (const Error& e) {
      ASSERT_NE(e.cause(), nullptr) << data;
      EXPECT_FALSE(e.cause()->message().empty());
      EXPECT_EQ(e.message(), "--data is geen geldige JSON: " + e.cause()->message());
    }
  }
}

}  // namespace
}  // namespace marvolin
