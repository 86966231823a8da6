#include "harness/fake_release.h"

#include <cstdio>
#include <fstream>

#include "harness/process.h"

namespace marvolin::test {

std::string fileBytes(const std::filesystem::path& path) {
  // Read in one piece: programs are tens of megabytes, and a byte-by-byte
  // copy takes seconds in a sanitizer build.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::string fakeRelease(int status, const std::string& output, const std::string& act,
                        const std::string& path) {
  const std::string firstLine =
      std::to_string(status) + (act.empty() ? "" : " " + act + " " + path);
  const std::string trailer = firstLine + "\n" + output;
  char length[9];
  std::snprintf(length, sizeof length, "%08zu", trailer.size());
  return fileBytes(fakeReleaseProgram()) + trailer + length + "FAKEREL!";
}

}  // namespace marvolin::test
