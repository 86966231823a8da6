#include "harness/fake_release.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace marvolin::test {

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string fakeRelease(int status, const std::string& output, const std::string& act,
                        const std::string& path) {
  const std::string firstLine =
      std::to_string(status) + (act.empty() ? "" : " " + act + " " + path);
  const std::string trailer = firstLine + "\n" + output;
  char length[9];
  std::snprintf(length, sizeof length, "%08zu", trailer.size());
  return fileBytes(FAKE_RELEASE_BINARY) + trailer + length + "FAKEREL!";
}

}  // namespace marvolin::test
