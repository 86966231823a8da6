// A stand-in for a new release of the program in update tests: a real
// executable of this system whose answer is set by a trailer that the tests
// append to a copy of it (appending keeps an executable runnable):
//   <exit status> [<act> <path>] "\n" <output> <output and first line length, 8 digits> "FAKEREL!"
// It writes the output to standard output and exits with the status. Without
// a trailer it exits with 3. Before it answers, a Linux build may act as a
// program that misbehaves:
//   tty           writes an escape sequence and a line to its terminal
//                 (/dev/tty), when it has one;
//   fork <path>   leaves a child that sleeps, holding standard output open;
//   stay <path>   leaves such a child and sleeps itself, never answering.
// `fork` and `stay` write "<own pid> <child's pid>\n" to <path> (whole, by a
// rename) once the child exists. The sleeps last a minute. A Windows build
// (for the tests under Wine) only answers.
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

#ifdef _WIN32
std::filesystem::path ownPath() {
  wchar_t path[32768];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
  return std::filesystem::path(std::wstring(path, length));
}

void act(const std::string&, const std::string&) {}
#else
std::filesystem::path ownPath() { return "/proc/self/exe"; }

constexpr unsigned kSleepSeconds = 60;

void leaveASleepingChild(const std::string& pidFile) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::sleep(kSleepSeconds);
    ::_exit(0);
  }
  const std::string partial = pidFile + ".tmp";
  std::ofstream(partial) << ::getpid() << " " << child << "\n";
  std::rename(partial.c_str(), pidFile.c_str());
}

void writeToTheTerminal() {
  const int tty = ::open("/dev/tty", O_WRONLY | O_CLOEXEC);
  if (tty < 0) return;
  const std::string text = "\x1b]0;proef\x07\x1b[2Jproef op de terminal\n";
  if (::write(tty, text.data(), text.size()) < 0) return;
  ::close(tty);
}

void act(const std::string& how, const std::string& path) {
  if (how == "tty") writeToTheTerminal();
  if (how == "fork" || how == "stay") leaveASleepingChild(path);
  if (how == "stay") ::sleep(kSleepSeconds);
}
#endif

}  // namespace

int main() {
  std::ifstream self(ownPath(), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(self), std::istreambuf_iterator<char>()};
  const std::string mark = "FAKEREL!";
  if (bytes.size() < 16 || bytes.compare(bytes.size() - 8, 8, mark) != 0) return 3;
  const std::size_t length = std::stoul(bytes.substr(bytes.size() - 16, 8));
  if (length > bytes.size() - 16) return 3;
  const std::string trailer = bytes.substr(bytes.size() - 16 - length, length);
  const std::size_t lineEnd = trailer.find('\n');
  std::istringstream firstLine(trailer.substr(0, lineEnd));
  int status = 3;
  std::string how;
  std::string path;
  firstLine >> status >> how >> path;

  act(how, path);

  const std::string output = trailer.substr(lineEnd + 1);
#ifdef _WIN32
  // The output as it is, without "\r" before each "\n".
  ::_setmode(::_fileno(stdout), _O_BINARY);
#endif
  std::fwrite(output.data(), 1, output.size(), stdout);
  return status;
}
