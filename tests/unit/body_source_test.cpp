/*
 * Tests a request body built from literal text and the base64 of files. bodySource collects the
 * pieces in order and knows the total size before any file is read. bodyReader streams the body
 * into buffers of any size and can rewind, and head gives a prefix. Each file comes with a
 * fileIdentity taken when it was checked. Reading throws an Error naming the path once the file no
 * longer matches that identity, whether the mismatch is there from the start or arises mid-read. A
 * missing file gives the file system's own open error.
 */
#include "api/body_source.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "error.h"
#include "test_support.h"
#include "text/base64.h"

namespace marvolin {
namespace {

class BodySource : public test::TemporaryFolder {
 protected:
  // Everything `reader` produces, asked for `room` bytes at a time.
  static std::string readAll(bodyReader& reader, std::size_t room) {
    std::string text, buffer(room, '\0');
    while (const std::size_t n = reader.read(buffer.data(), room)) text.append(buffer, 0, n);
    return text;
  }
};

std::string bytesOfSize(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 % 251);
  return bytes;
}

TEST_F(BodySource, TextAndFilesInOrderWhateverTheRoomAskedFor) {
  // Sizes around the parts a file is read in (384 KiB), so that groups of
  // three bytes and the caller's rooms straddle their edges.
  const std::size_t part = 3 * 128 * 1024;
  // Two whole parts plus 2 bytes, so the large file ends in a padded two-byte group that lies past
  // the second part's edge.
  const std::string small = bytesOfSize(4), large = bytesOfSize(2 * part + 2);
  bodySource body;
  body.addText(R"({"a":")");
  write("small", small);
  write("empty", "");
  write("large", large);
  body.addBase64OfFile(path("small"), test::identityNow(path("small")));
  body.addText(R"(",)");
  body.addText(R"("b":")");
  body.addBase64OfFile(path("empty"), test::identityNow(path("empty")));
  body.addBase64OfFile(path("large"), test::identityNow(path("large")));
  body.addText(R"("})");
  const std::string expected = R"({"a":")" + base64(small) + R"(","b":")" + base64(large) + R"("})";
  EXPECT_EQ(body.size(), expected.size());
  // A body that holds files has no single in-memory text.
  EXPECT_EQ(body.inMemory(), std::nullopt);

  bodyReader reader(body);
  for (std::size_t room : {std::size_t{1}, std::size_t{3}, std::size_t{5}, std::size_t{4096},
                           part / 3 * 4 + 1, std::size_t{2} << 20}) {
    EXPECT_EQ(readAll(reader, room), expected) << room;
    reader.rewind();
  }
  // Six bytes of text, then the first 3 of the 8 characters of base64(small): head can cut inside
  // a file's encoding.
  EXPECT_EQ(body.head(9), R"({"a":")" + base64(small).substr(0, 3));
  // A limit beyond the body's size gives the whole body.
  EXPECT_EQ(body.head(1 << 30), expected);
}

TEST_F(BodySource, TextAloneIsSentInPlace) {
  const std::string text = "{}";
  // borrowing keeps a view of the caller's text rather than a copy, so inMemory points into it and
  // the string must outlive the body.
  EXPECT_EQ(bodySource::borrowing(text).inMemory()->data(), text.data());
  EXPECT_EQ(bodySource().inMemory(), "");
  bodySource pieces;
  pieces.addText("{");
  pieces.addText("}");
  // Pieces that are all text are joined into one in-memory text.
  EXPECT_EQ(pieces.inMemory(), "{}");
  EXPECT_EQ(pieces.size(), 2u);
}

// Everything `reader` still produces must end in the Error that names `path`.
void expectChanged(bodyReader& reader, const std::string& path) {
  try {
    std::string buffer(4096, '\0');
    while (reader.read(buffer.data(), buffer.size()) > 0) {
    }
    // Reached only when the reader ran to its end without throwing.
    ADD_FAILURE() << path;
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "bestand " + path + " is veranderd sinds het gecontroleerd werd");
  }
}

TEST_F(BodySource, AFileOtherThanTheCheckedOneIsRefused) {
  const std::string path = write("brief.pdf", "abc");
  const fileIdentity checked = test::identityNow(path);
  // Each copy differs from the checked identity in one field only: size, inode or change time. Any
  // one of them alone must refuse the file.
  fileIdentity otherSize = checked, otherFile = checked, otherTime = checked;
  otherSize.size = 2;
  otherFile.inode += 1;
  otherTime.changeNanoseconds += 1;
  for (const fileIdentity& identity : {otherSize, otherFile, otherTime}) {
    bodySource body;
    body.addText("x");
    body.addBase64OfFile(path, identity);
    bodyReader reader(body);
    expectChanged(reader, path);
  }
}

TEST_F(BodySource, AFileThatChangesWhileItIsReadIsRefused) {
  const std::string path = this->path("brief.pdf");
  const std::pair<std::string, std::function<void()>> changes[] = {
      {"grows", [&] { std::ofstream(path, std::ios::binary | std::ios::app) << "more"; }},
      {"shrinks", [&] { std::ofstream(path, std::ios::binary | std::ios::trunc) << "abcde"; }},
      {"is rewritten at the same size", [&] { test::rewriteInPlace(path, "bbbbbbbbbb"); }},
#ifndef _WIN32
      // Windows lets no file that the program holds open be replaced.
      {"is replaced by a copy",
       [&] {
         write("kopie.pdf", std::string(10, 'a'));
         std::filesystem::rename(this->path("kopie.pdf"), path);
       }},
#endif
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    write("brief.pdf", std::string(10, 'a'));
    bodySource body;
    body.addBase64OfFile(path, test::identityNow(path));
    bodyReader reader(body);
    char first[4];
    // Reading 4 bytes makes the reader open the file before it is changed.
    ASSERT_EQ(reader.read(first, sizeof first), 4u);  // the file is open now
    change();
    // Nothing of the file's last piece comes out: the body is never whole.
    std::size_t produced = sizeof first;
    try {
      char buffer[4];
      while (const std::size_t n = reader.read(buffer, sizeof buffer)) produced += n;
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), "bestand " + path + " is veranderd sinds het gecontroleerd werd");
    }
    EXPECT_LT(produced, body.size());
    // From the start again, the file is found changed at once.
    reader.rewind();
    expectChanged(reader, path);
  }
}

TEST_F(BodySource, AMissingFileIsTheFileSystemsError) {
  const std::string path = this->path("missing.pdf");
  bodySource body;
  // Only the size is set; the open fails before any comparison, so the message is the system's
  // open error.
  body.addBase64OfFile(path, fileIdentity{.size = 3});
  try {
    // head opens the file too, so it throws the same error as reading would.
    body.head(10);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "open " + path + ": No such file or directory");
  }
}

}  // namespace
}  // namespace marvolin
