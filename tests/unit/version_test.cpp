/*
 * Checks splitVersion and compareVersions against one table of string pairs. Each pair gives how
 * each string splits into numbers and a suffix, and the expected order. Every pair is compared
 * both ways and every string against itself. Extra cases cover numbers past the 64-bit range and
 * suffix bytes above 127.
 */
#include "update/version.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace marvolin {
namespace {

// The value a number of any length saturates to.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// splitA and splitB must match splitVersion of a and b; result is the sign compareVersions must
// give for a against b, negated for b against a.
struct versionCase {
  std::string a;
  versionParts splitA;
  std::string b;
  versionParts splitB;
  int result;  // comparing a with b
};

// The rows show the rules. One leading lower-case v is dropped, and missing numbers count as 0, so
// v1.2 equals 1.2.0. Numbers with a suffix sort below the same numbers without one. Suffixes
// compare as bytes, so rc.10 is below rc.9 and Beta below beta. One dash before a suffix is
// dropped, and the numbers end at the first part that is not a number.
const std::vector<versionCase>& table() {
  static const std::vector<versionCase> cases = {
      {"v0.1.0", {{0, 1, 0}, ""}, "v0.2.0", {{0, 2, 0}, ""}, -1},
      {"0.2.0", {{0, 2, 0}, ""}, "v0.1.0", {{0, 1, 0}, ""}, 1},
      {"v1.2", {{1, 2}, ""}, "1.2.0", {{1, 2, 0}, ""}, 0},
      {"1.10.0", {{1, 10, 0}, ""}, "1.9.9", {{1, 9, 9}, ""}, 1},
      {"1.02", {{1, 2}, ""}, "1.2", {{1, 2}, ""}, 0},
      {"2", {{2}, ""}, "1.99.99", {{1, 99, 99}, ""}, 1},
      {"1.2.3.4", {{1, 2, 3, 4}, ""}, "1.2.3", {{1, 2, 3}, ""}, 1},
      {"1.0.0-beta", {{1, 0, 0}, "beta"}, "1.0.0", {{1, 0, 0}, ""}, -1},
      {"1.0.0", {{1, 0, 0}, ""}, "1.0.0-rc1", {{1, 0, 0}, "rc1"}, 1},
      {"1.0.0-alpha", {{1, 0, 0}, "alpha"}, "1.0.0-beta", {{1, 0, 0}, "beta"}, -1},
      {"1.0.0-rc.10", {{1, 0, 0}, "rc.10"}, "1.0.0-rc.9", {{1, 0, 0}, "rc.9"}, -1},
      {"1.0.0-Beta", {{1, 0, 0}, "Beta"}, "1.0.0-beta", {{1, 0, 0}, "beta"}, -1},
      {"1.0.0beta", {{1, 0, 0}, "beta"}, "1.0.0-beta", {{1, 0, 0}, "beta"}, 0},
      {"1.0.0--x", {{1, 0, 0}, "-x"}, "1.0.0-x", {{1, 0, 0}, "x"}, -1},
      {"1.0.0-", {{1, 0, 0}, ""}, "1.0.0", {{1, 0, 0}, ""}, 0},
      {"1.0.0+build", {{1, 0, 0}, "+build"}, "1.0.0", {{1, 0, 0}, ""}, -1},
      {"1.", {{1}, ""}, "1", {{1}, ""}, 0},
      {"1..2", {{1}, ".2"}, "1", {{1}, ""}, -1},
      {"1.x.2", {{1}, "x.2"}, "1", {{1}, ""}, -1},
      {"1-2", {{1}, "2"}, "1.2", {{1, 2}, ""}, -1},
      {"V1.0", {{}, "V1.0"}, "0.0.1", {{0, 0, 1}, ""}, -1},
      {"vv1", {{}, "v1"}, "0", {{0}, ""}, -1},
      {"v", {{}, ""}, "0", {{0}, ""}, 0},
      {"", {{}, ""}, "", {{}, ""}, 0},
      {"99999999999999999999", {{kMax}, ""}, "9223372036854775807", {{kMax}, ""}, 0},
  };
  return cases;
}

// Each field is checked apart so a failure shows which one differs.
void expectSplit(const std::string& text, const versionParts& expected) {
  const versionParts parts = splitVersion(text);
  EXPECT_EQ(parts.numbers, expected.numbers) << "split of \"" << text << "\"";
  EXPECT_EQ(parts.suffix, expected.suffix) << "split of \"" << text << "\"";
}

TEST(Version, WorkedExamplesSplitAndCompareBothWays) {
  for (const versionCase& c : table()) {
    expectSplit(c.a, c.splitA);
    expectSplit(c.b, c.splitB);
    EXPECT_EQ(compareVersions(c.a, c.b), c.result) << c.a << " vs " << c.b;
    // The swapped order catches a comparison that is not antisymmetric.
    EXPECT_EQ(compareVersions(c.b, c.a), -c.result) << c.b << " vs " << c.a;
  }
}

TEST(Version, EveryStringEqualsItself) {
  // Strings that are no version at all, such as invalid UTF-8 or a leading space, must still equal
  // themselves.
  std::vector<std::string> texts = {"dev", "v", "\xff\x80", " 1", "1.0.0-rc.1+x", "0x10"};
  for (const versionCase& c : table()) {
    texts.push_back(c.a);
    texts.push_back(c.b);
  }
  for (const std::string& text : texts) EXPECT_EQ(compareVersions(text, text), 0) << text;
}

TEST(Version, HugeNumbersSaturateAndLeadingZerosNeverOverflow) {
  // 9223372036854775808 is one above the int64 maximum and clamps to kMax. However many leading
  // zeros there are, they never push a value to kMax.
  expectSplit("9223372036854775808", {{kMax}, ""});
  expectSplit("184467440737095516160.1", {{kMax, 1}, ""});
  expectSplit("000000000000000000001", {{1}, ""});
  expectSplit("00000000000000000000009223372036854775807.5", {{kMax, 5}, ""});
  expectSplit("v0000000000000000000000000000000000000000-x", {{0}, "x"});
  // Saturated numbers still compare by the parts that follow them.
  EXPECT_EQ(compareVersions("99999999999999999999.2", "9223372036854775807.1"), 1);
  // 9223372036854775806 is one below kMax, so it stays under a saturated 20-digit number.
  EXPECT_EQ(compareVersions("9223372036854775806", "99999999999999999999"), -1);
  EXPECT_EQ(compareVersions("000000000000000000001", "1"), 0);
}

TEST(Version, SuffixBytesCompareUnsigned) {
  // The byte 0xC3 is above 'z' when read unsigned, so é sorts after z. A suffix that is a prefix
  // of another sorts first.
  EXPECT_EQ(compareVersions("1.0-\xc3\xa9", "1.0-z"), 1);
  EXPECT_EQ(compareVersions("1.0-a", "1.0-ab"), -1);
}

}  // namespace
}  // namespace marvolin
