#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>

#include "platform/files.h"

namespace marvolin {
namespace {

// The registry of live temporary files: a fixed set of slots that hold the
// path of a temporary file while it exists, so that a signal handler can read
// and empty it without taking a lock or allocating. The paths belong to the
// atomicFile objects, which stay where they are (they cannot be moved).
constexpr std::size_t kSlots = 64;
std::atomic<const char*> liveFiles[kSlots];
static_assert(std::atomic<const char*>::is_always_lock_free);

void remember(const char* path) noexcept {
  for (auto& slot : liveFiles) {
    const char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, path)) return;
  }
  // All slots taken: this file is only removed by its own object.
}

void forget(const char* path) noexcept {
  for (auto& slot : liveFiles) {
    const char* expected = path;
    if (slot.compare_exchange_strong(expected, nullptr)) return;
  }
}

// Six random letters or digits: a name already taken is rare, and is
// followed by another try.
std::string randomName() {
  static constexpr char kCharacters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::string name;
  for (int i = 0; i < 6; ++i) name += kCharacters[generator() % (sizeof kCharacters - 1)];
  return name;
}

}  // namespace

atomicFile::atomicFile(std::string target, options settings)
    : target_(std::move(target)),
      describe_(settings.describe ? std::move(settings.describe) : describeByTemporaryFile) {
  std::optional<unsigned> mode = settings.newFileMode;
  struct stat existing;
  const bool targetExists = ::stat(target_.c_str(), &existing) == 0;
  if (targetExists && S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;
  sync_ = targetExists || settings.syncWhenNew;

  // Without a mode to set, the file-creation mask decides, as it would for
  // the target itself.
  std::string candidate;
  int code = EEXIST;
  for (int attempt = 0; attempt < 100 && code == EEXIST; ++attempt) {
    candidate = settings.temporaryPrefix + randomName();
    fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode ? 0600 : 0666);
    code = fd_ >= 0 ? 0 : errno;
  }
  if (code != 0) throw describe_(failure{step::create, code, candidate, target_});
  temporary_ = std::move(candidate);
  remember(temporary_.c_str());

  if (mode && ::fchmod(fd_, static_cast<mode_t>(*mode)) != 0) fail(step::setMode, errno);
}

atomicFile::~atomicFile() { discard(); }

void atomicFile::write(std::string_view bytes) {
  if (const int code = writeFully(fd_, bytes); code != 0) fail(step::write, code);
}

void atomicFile::setMode(unsigned mode) {
  const auto bits = static_cast<mode_t>(mode);
  const int result = fd_ >= 0 ? ::fchmod(fd_, bits) : ::chmod(temporary_.c_str(), bits);
  if (result != 0) fail(step::setMode, errno);
}

void atomicFile::finish() {
  if (fd_ < 0) return;
  if (sync_ && ::fsync(fd_) != 0) fail(step::sync, errno);
  const int result = ::close(fd_);
  const int code = result == 0 ? 0 : errno;
  fd_ = -1;
  if (code != 0) fail(step::close, code);
}

void atomicFile::commit() {
  finish();
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail(step::rename, errno);
  forget(temporary_.c_str());
  temporary_.clear();
  if (!sync_) return;

  fileHandle folder(::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) ::fsync(folder.get());
}

Error atomicFile::describeByTemporaryFile(const failure& f) {
  switch (f.what) {
    case step::create:
      return systemError("open", f.temporaryPath, f.code);
    case step::setMode:
      return systemError("chmod", f.temporaryPath, f.code);
    case step::write:
      return systemError("write", f.temporaryPath, f.code);
    case step::sync:
      return systemError("sync", f.temporaryPath, f.code);
    case step::close:
      return systemError("close", f.temporaryPath, f.code);
    case step::rename:
      break;
  }
  return systemError("rename", f.temporaryPath + " " + f.target, f.code);
}

void atomicFile::fail(step what, int code) {
  Error error = describe_(failure{what, code, temporary_, target_});
  discard();
  throw error;
}

void atomicFile::discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (temporary_.empty()) return;
  // Removed before it leaves the registry, so that a signal in between
  // cannot leave it behind.
  ::unlink(temporary_.c_str());
  forget(temporary_.c_str());
  temporary_.clear();
}

removedOnInterrupt::removedOnInterrupt(std::string path) : path_(std::move(path)) {
  remember(path_.c_str());
}

removedOnInterrupt::~removedOnInterrupt() { forget(path_.c_str()); }

std::vector<std::string> liveTemporaryFiles() {
  std::vector<std::string> paths;
  for (const auto& slot : liveFiles) {
    if (const char* path = slot.load(); path != nullptr) paths.emplace_back(path);
  }
  return paths;
}

void removeLiveTemporaryFiles() noexcept {
  for (auto& slot : liveFiles) {
    if (const char* path = slot.exchange(nullptr); path != nullptr) ::unlink(path);
  }
}

}  // namespace marvolin
