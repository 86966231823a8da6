// Linux: ELF executables, /proc/self/exe, and replacement by rename, which
// the system allows while the old file is still running.
#include "platform/executable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "error.h"
#include "platform/files.h"

namespace marvolin {
namespace {

// The parts of a 64-bit ELF header that make a file a program this system
// can run.
constexpr std::string_view kELFMagic = "\177ELF";
constexpr std::size_t kELFHeaderSize = 64;
constexpr unsigned kClass64 = 2;
constexpr unsigned kLittleEndian = 1;
constexpr unsigned kCurrentVersion = 1;
constexpr std::uint64_t kTypeExecutable = 2;
constexpr std::uint64_t kTypeShared = 3;
constexpr std::uint64_t kProgramHeaderSize = 56;
#if defined(__x86_64__)
constexpr std::uint64_t kMachine = 62;
#elif defined(__aarch64__)
constexpr std::uint64_t kMachine = 183;
#endif

// The little-endian number of `length` bytes at `at`.
std::uint64_t littleEndian(std::string_view bytes, std::size_t at, std::size_t length) {
  std::uint64_t value = 0;
  for (std::size_t i = length; i-- > 0;) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// Copies `from` to the new file `to` with the same permission bits; a partial
// copy is removed.
void copyFile(const std::string& from, const std::string& to) {
  fileHandle in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) throw systemError("open", from, errno);
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) throw systemError("stat", from, errno);
  fileHandle out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777));
  if (!out.valid()) throw systemError("open", to, errno);

  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n == 0) break;
    int problem = 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      problem = errno;
    }
    for (ssize_t done = 0; problem == 0 && done < n;) {
      const ssize_t w = ::write(out.get(), buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno != EINTR) problem = errno;
      if (w > 0) done += w;
    }
    if (problem != 0) {
      out.close();
      ::unlink(to.c_str());
      throw systemError(n < 0 ? "read" : "write", n < 0 ? from : to, problem);
    }
  }
  if (const int problem = out.close(); problem != 0) {
    ::unlink(to.c_str());
    throw systemError("write", to, problem);
  }
}

}  // namespace

std::string_view platformKey() {
#if defined(__x86_64__)
  return "linux-amd64";
#elif defined(__aarch64__)
  return "linux-arm64";
#else
#error "no platform key for this processor"
#endif
}

std::string fallbackExecutableName(std::string_view version) {
  return "marvolin-cli-" + std::string(version) + "-" + std::string(platformKey());
}

std::size_t executableHeaderSize() { return kELFHeaderSize; }

bool executableHeaderMatches(std::string_view head, std::optional<std::uint64_t> size) {
  if (head.size() < kELFHeaderSize || !head.starts_with(kELFMagic)) return false;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(head[at]); };
  if (byte(4) != kClass64 || byte(5) != kLittleEndian || byte(6) != kCurrentVersion) return false;
  const std::uint64_t type = littleEndian(head, 16, 2);
  if (type != kTypeExecutable && type != kTypeShared) return false;
  if (littleEndian(head, 18, 2) != kMachine || littleEndian(head, 20, 4) != kCurrentVersion) {
    return false;
  }
  // The program headers tell the system what to load: there must be some,
  // of the size this class of file has.
  const std::uint64_t offset = littleEndian(head, 32, 8);
  const std::uint64_t entrySize = littleEndian(head, 54, 2);
  const std::uint64_t count = littleEndian(head, 56, 2);
  if (entrySize != kProgramHeaderSize || count == 0 || offset < kELFHeaderSize) return false;
  if (!size) return true;
  return offset <= *size && count * entrySize <= *size - offset;
}

std::string_view executableFormatName() { return "ELF"; }

std::string runningExecutablePath() {
  char buffer[PATH_MAX + 1];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n < 0) throw systemError("readlink", "/proc/self/exe", errno);
  return std::string(buffer, static_cast<std::size_t>(n));
}

void keepPrevious(const std::string& target, const std::string& old) {
  if (::link(target.c_str(), old.c_str()) == 0) return;
  const int problem = errno;
  // Where the file system (or the file) allows no hard link, a copy does.
  if (problem == EPERM || problem == EMLINK || problem == EXDEV || problem == EOPNOTSUPP) {
    copyFile(target, old);
    return;
  }
  throw systemError("link " + target, old, problem);
}

void restorePrevious(const std::string& old, const std::string& /*target*/) noexcept {
  // The failed commit left the program's file as it was; only the kept copy
  // has to go.
  ::unlink(old.c_str());
}

void removeQuietly(const std::string& path) noexcept { ::unlink(path.c_str()); }

}  // namespace marvolin
