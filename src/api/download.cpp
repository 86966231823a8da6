#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include "api/api_error.h"
#include "api/client.h"
#include "api/http_session.h"
#include "api/service_headers.h"
#include "error.h"
#include "platform/files.h"
#include "platform/stdio.h"

namespace marvolin {
namespace {

// An error answer keeps at most this much of its body.
constexpr std::size_t kErrorBodyBytes = 4096;

std::string randomSuffix() {
  static std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  for (int i = 0; i < 10; ++i) suffix += kDigits[generator() % 36];
  return suffix;
}

// The file a download goes into. A regular file (or a new one) is written as
// a temporary file beside it that replaces it only once the whole body is
// there, so a failed download never damages what was there before. Anything
// else (a device such as /dev/stdout, a named pipe) is written directly.
// Nothing is touched before the first write or commit.
class outputFile {
 public:
  explicit outputFile(const std::string& path) : path_(path) {}
  outputFile(const outputFile&) = delete;
  outputFile& operator=(const outputFile&) = delete;

  ~outputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }

  void write(std::string_view chunk) {
    if (fd_ < 0) open();
    writeAll(fd_, chunk, path_);
    written_ += static_cast<std::int64_t>(chunk.size());
  }

  // Finishes the file: an empty body still creates or truncates it.
  void commit() {
    if (fd_ < 0) open();
    const int fd = fd_;
    fd_ = -1;
    if (temp_.empty()) {
      ::close(fd);  // a direct target has everything already
      return;
    }
    if (::close(fd) != 0) throw systemError("write", path_, errno);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      throw systemError("rename", path_, errno);
    }
    temp_.clear();
  }

  std::int64_t written() const { return written_; }

 private:
  void open() {
    struct stat info {};
    if (::stat(path_.c_str(), &info) == 0) {
      if (!S_ISREG(info.st_mode)) return openDirect();
      target_ = resolvedTarget();
      openTemp();
      // The replacement keeps the permissions of the file it replaces.
      if (::fchmod(fd_, info.st_mode & 07777) != 0) throw systemError("chmod", path_, errno);
      return;
    }
    if (errno != ENOENT) throw systemError("open", path_, errno);
    struct stat link {};
    if (::lstat(path_.c_str(), &link) == 0) return openDirect();  // a link to nothing yet
    target_ = path_;
    openTemp();
  }

  // A symbolic link stays a link: the file it points to is replaced.
  std::string resolvedTarget() const {
    struct stat link {};
    if (::lstat(path_.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path_;
    char* real = ::realpath(path_.c_str(), nullptr);
    if (real == nullptr) throw systemError("open", path_, errno);
    std::string resolved(real);
    std::free(real);
    return resolved;
  }

  void openDirect() {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throw systemError("open", path_, errno);
  }

  // Created with 0666 so the process's file-creation mask applies as it
  // would to the target itself.
  void openTemp() {
    const std::string prefix = folderOf(target_) + "/." + baseName(target_) + ".tmp-";
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = prefix + randomSuffix();
      fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        temp_ = std::move(candidate);
        return;
      }
      if (errno != EEXIST) throw systemError("open", path_, errno);
    }
    throw systemError("open", path_, EEXIST);
  }

  std::string path_;    // as the caller gave it
  std::string target_;  // the file the temporary file replaces
  std::string temp_;    // the temporary file while it exists
  int fd_ = -1;
  std::int64_t written_ = 0;
};

}  // namespace

void client::download(std::string_view path, const std::string& outPath) {
  const std::string url = options_.baseURL + std::string(path);
  httpSession& session = *http_;
  httpRequest request{"GET", url, downloadHeaders(options_.key), std::nullopt};
  httpSession::checkRequest("GET", url);
  if (options_.verbose) writeErr("> GET " + url + " -> " + outPath + "\n");

  outputFile out(outPath);
  std::string errorBody;
  const httpOutcome outcome =
      session.perform(request, [&out, &errorBody](int status, std::string_view chunk) {
        if (status >= 400) {
          errorBody += chunk.substr(0, kErrorBodyBytes - errorBody.size());
          return errorBody.size() < kErrorBodyBytes;
        }
        out.write(chunk);
        return true;
      });
  // An error answer counts even when its body broke off.
  if (outcome.status >= 400) throw apiError(outcome.status, std::move(errorBody));
  outcome.throwIfFailed();

  out.commit();
  writeOut("geschreven: " + outPath + " (" + std::to_string(out.written()) + " bytes)\n");
}

}  // namespace marvolin
