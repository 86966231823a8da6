/*
 * Checks how a document file reaches a request body. openDocument opens the path and checks it.
 * documentValue puts it into a streamedObject as a content and filename pair. documentsBody then
 * yields a bodySource, whose head() produces the JSON with the file's bytes in base64 under its
 * base name. Opening reports failures with the system's message. The bytes are read only when the
 * body is produced, and a file changed since the check is refused at that point.
 */
#include "commands/helpers/document_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "error.h"
#include "test_support.h"
#include "text/base64.h"

namespace marvolin {
namespace {

class DocumentFiles : public test::TemporaryFolder {
 protected:
  // The document object of `path` as it goes into a request body.
  static std::string encoded(const std::string& path) {
    const documentFile document = openDocument(path);
    streamedObject object;
    object.set("d", documentValue(document, 0));
    const bodySource body = documentsBody(std::move(object).value(), {&document, 1});
    // One byte more than size() is asked for, so the whole body comes back. The check below shows
    // that size() was exact.
    std::string text = body.head(body.size() + 1);
    EXPECT_EQ(body.size(), text.size()) << path;
    return text;
  }
};

TEST_F(DocumentFiles, EncodesTheWholeFileUnderItsBaseName) {
  // Characters around the number that the name's JSON string escapes.
#ifdef _WIN32
  // Windows file names cannot hold < or >.
  const std::string open = "&", close = "&", openEscaped = R"(\u0026)", closeEscaped = R"(\u0026)";
#else
  const std::string open = "<", close = ">", openEscaped = R"(\u003c)", closeEscaped = R"(\u003e)";
#endif
  // Sizes 0 to 3 cover every base64 padding case. For example, 1 byte encodes to 4 characters
  // ending in "==", 2 bytes end in "=", and 3 bytes need no padding. 100000 bytes makes a large
  // file.
  for (std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{100000}}) {
    std::string bytes(size, '\0');
    // Byte i is i * 131 modulo 251. This gives varied values, including a zero byte at i = 0.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 % 251);
    const std::string number = std::to_string(size);
    // The path includes the temporary folder, but only the base name is expected in "filename".
    const std::string path = write("brief " + open + number + close + ".pdf", bytes);
    EXPECT_EQ(encoded(path), R"({"d":{"content":")" + base64(bytes) + R"(","filename":"brief )" +
                                 openEscaped + number + closeEscaped + R"(.pdf"}})")
        << size;
  }
}

// A device is not a regular file, yet it opens and reads as empty, named by its last path part.
TEST_F(DocumentFiles, ReadsFilesThatAreNotRegularWhenOpened) {
#ifdef _WIN32
  EXPECT_EQ(encoded("NUL"), R"({"d":{"content":"","filename":"NUL"}})");
#else
  EXPECT_EQ(encoded("/dev/null"), R"({"d":{"content":"","filename":"null"}})");
#endif
}

TEST_F(DocumentFiles, RefusesPathsThatCannotBeRead) {
  const std::string missing = path("missing.pdf");
  // A missing file fails at "open". A directory opens but fails at "read", and each message
  // carries the path and the system's text.
  const std::pair<std::string, std::string> cases[] = {
      {missing, "open " + missing + ": No such file or directory"},
      {folder().string(), "read " + folder().string() + ": Is a directory"},
  };
  for (const auto& [path, message] : cases) {
    try {
      openDocument(path);
      ADD_FAILURE() << path;
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), message);
    }
  }
}

TEST_F(DocumentFiles, AFileIsReadWhenTheBodyIsSent) {
  const std::string path = write("brief.pdf", "abc");
  const documentFile document = openDocument(path);
  streamedObject object;
  object.set("d", documentValue(document, 0));
  const bodySource body = documentsBody(std::move(object).value(), {&document, 1});
  // The bytes are read here, when the body is produced, not when the document was opened.
  EXPECT_EQ(body.head(100), R"({"d":{"content":"YWJj","filename":"brief.pdf"}})");
  // Rewritten since the check, at the same size or another, it is refused:
  // only the file as it was checked is sent.
  for (const std::string& bytes : {std::string("xyz"), std::string("abcd")}) {
    // The rewrite keeps the size at 3 bytes, so only the content differs. The next round changes
    // the size to 4 bytes. Both are refused.
    if (bytes.size() == 3) {
      test::rewriteInPlace(path, bytes);
    } else {
      write("brief.pdf", bytes);
    }
    try {
      // The same body is produced again, and the file is read afresh each time.
      body.head(100);
      ADD_FAILURE() << bytes;
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), "bestand " + path + " is veranderd sinds het gecontroleerd werd");
    }
  }
}

}  // namespace
}  // namespace marvolin
