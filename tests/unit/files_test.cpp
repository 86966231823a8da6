/*
 * Checks readAllUpTo, readAll and mappedFile on files written into a temporary folder. readAllUpTo
 * gives the whole content when the file holds no more than the limit, and no value when it holds
 * more. readAll and the mapped view both return the bytes as written.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/mapped_file.h"
#include "test_support.h"

namespace marvolin {
namespace {

class Files : public test::TemporaryFolder {};

TEST_F(Files, ReadingUpToALimitStopsPastIt) {
  struct readCase {
    std::string content;
    std::size_t limit;
    std::optional<std::string> expected;
  };
  const std::string large(200000, 'z');
  // 2621440 bytes is 2.5 MiB. The last byte is set to 'q' so that a wrongly joined final piece
  // would show in the comparison.
  std::string pieces(2621440, 'p');  // read in more than one piece
  pieces.back() = 'q';
  for (const readCase& c : {
           // An empty file with limit 0 gives an empty string, not no value. A limit exactly at
           // the size passes, and one byte less fails.
           readCase{"", 0, ""},
           readCase{"a", 0, std::nullopt},
           readCase{"abc", 3, "abc"},
           readCase{"abcd", 3, std::nullopt},
           readCase{large, large.size(), large},
           readCase{large, large.size() - 1, std::nullopt},
           readCase{large, 70000, std::nullopt},
           readCase{pieces, pieces.size(), pieces},
           readCase{pieces, pieces.size() - 1, std::nullopt},
           readCase{pieces, 1048576, std::nullopt},
       }) {
    SCOPED_TRACE(std::to_string(c.content.size()) + " bytes, limit " + std::to_string(c.limit));
    write("f", c.content);
    EXPECT_EQ(readAllUpTo(openForReading(path("f")), path("f"), c.limit), c.expected);
  }
  write("f", large);
  EXPECT_EQ(readAll(openForReading(path("f")), path("f")), large);
}

TEST_F(Files, AMappedFileShowsItsBytes) {
  // An empty file maps to empty bytes, as do a short file and one of 70000 bytes.
  for (const std::string& content : {std::string(), std::string("%PDF"), std::string(70000, 'q')}) {
    write("f", content);
    const mappedFile mapped(openForReading(path("f")), path("f"));
    EXPECT_EQ(mapped.bytes(), content);
  }
}

}  // namespace
}  // namespace marvolin
