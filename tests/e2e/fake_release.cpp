// A stand-in for a new release of the program in update tests: a real
// executable of this system whose answer is set by a trailer that the tests
// append to a copy of it (appending keeps an executable runnable):
//   <exit status> "\n" <output> <output and status length, 8 digits> "FAKEREL!"
// It writes the output to standard output and exits with the status. Without
// a trailer it exits with 3.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main() {
  std::ifstream self("/proc/self/exe", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(self), std::istreambuf_iterator<char>()};
  const std::string mark = "FAKEREL!";
  if (bytes.size() < 16 || bytes.compare(bytes.size() - 8, 8, mark) != 0) return 3;
  const std::size_t length = std::stoul(bytes.substr(bytes.size() - 16, 8));
  if (length > bytes.size() - 16) return 3;
  const std::string trailer = bytes.substr(bytes.size() - 16 - length, length);
  const std::size_t lineEnd = trailer.find('\n');
  const std::string output = trailer.substr(lineEnd + 1);
  std::fwrite(output.data(), 1, output.size(), stdout);
  return std::atoi(trailer.substr(0, lineEnd).c_str());
}
