// compareVersions over three versions cut from the input at NUL bytes (those
// missing empty): it answers -1, 0 or 1; every version ranks equal to itself;
// swapping the two sides flips the answer; and the order is transitive, for
// equal ranks too. A version ranks equal to the one written back from its
// parts ("1.2.3-beta"), and to itself with a "v" before it when it does not
// start with one already.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json_reference.h"
#include "update/version.h"

namespace {

using marvolin::compareVersions;

// The numbers joined by ".", then "-" and the suffix when there is one.
std::string writtenBack(const marvolin::versionParts& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.numbers.size(); ++i) {
    FUZZ_CHECK(parts.numbers[i] >= 0);
    if (i > 0) out += '.';
    out += std::to_string(parts.numbers[i]);
  }
  if (!parts.suffix.empty()) out += "-" + parts.suffix;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::array<std::string_view, 3> v;
  for (std::string_view& part : v) {
    const std::size_t end = std::min(input.find('\0'), input.size());
    part = input.substr(0, end);
    input.remove_prefix(std::min(end + 1, input.size()));
  }

  int order[3][3];
  for (std::size_t a = 0; a < 3; ++a) {
    for (std::size_t b = 0; b < 3; ++b) {
      order[a][b] = compareVersions(v[a], v[b]);
      FUZZ_CHECK(order[a][b] == -1 || order[a][b] == 0 || order[a][b] == 1);
    }
  }
  for (std::size_t a = 0; a < 3; ++a) {
    FUZZ_CHECK(order[a][a] == 0);
    for (std::size_t b = 0; b < 3; ++b) {
      FUZZ_CHECK(order[a][b] == -order[b][a]);
      for (std::size_t c = 0; c < 3; ++c) {
        if (order[a][b] <= 0 && order[b][c] <= 0) {
          FUZZ_CHECK(order[a][c] <= 0);
          FUZZ_CHECK(order[a][c] == (order[a][b] < 0 || order[b][c] < 0 ? -1 : 0));
        }
      }
    }
  }

  for (const std::string_view version : v) {
    FUZZ_CHECK(compareVersions(version, writtenBack(marvolin::splitVersion(version))) == 0);
    if (!version.starts_with('v')) {
      FUZZ_CHECK(compareVersions("v" + std::string(version), version) == 0);
    }
  }
  return 0;
}
