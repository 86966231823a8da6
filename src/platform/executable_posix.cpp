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
#include "platform/executable_header.h"
#include "platform/files.h"

namespace marvolin {
namespace {

#if defined(__x86_64__)
constexpr std::uint16_t kMachine = 62;
#elif defined(__aarch64__)
constexpr std::uint16_t kMachine = 183;
#endif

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

std::size_t executableHeaderSize() { return kELFHeadSize; }

bool executableHeaderMatches(std::string_view head, std::optional<std::uint64_t> size) {
  return elfHeaderMatches(head, size, kMachine);
}

std::string_view executableFormatName() { return "ELF"; }

std::string runningExecutablePath() {
  char buffer[PATH_MAX + 1];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n < 0) throw systemError("readlink", "/proc/self/exe", errno);
  return std::string(buffer, static_cast<std::size_t>(n));
}

bool programFileIsStillTheProgram() {
  // /proc/self/exe leads to the running program's file even when no name
  // leads there any more; its link text is the file's name then, or that
  // name followed by " (deleted)" once it was removed, which then names
  // nothing (or another file). Either way the path names the running program
  // only when it leads to the same file.
  const std::string path = runningExecutablePath();
  struct stat running {};
  if (::stat("/proc/self/exe", &running) != 0) throw systemError("stat", "/proc/self/exe", errno);
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throw systemError("stat", path, errno);
  }
  return named.st_dev == running.st_dev && named.st_ino == running.st_ino;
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

void restoreMovedProgram() noexcept {}

void removeQuietly(const std::string& path) noexcept { ::unlink(path.c_str()); }

void removeOldProgram() noexcept {}

}  // namespace marvolin
