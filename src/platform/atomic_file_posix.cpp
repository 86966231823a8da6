/*
 * Implements atomicFile with POSIX calls. The constructor picks the mode and whether to sync,
 * creates a new temporary with O_EXCL and registers it. write(), finish() and commit() then
 * append, fsync and close, rename, and flush the folder. discard() closes and unlinks whatever
 * temporary is still registered.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/temporary_files.h"

namespace marvolin {

using temporaryFiles::forget;
using temporaryFiles::randomName;
using temporaryFiles::remember;

atomicFile::atomicFile(std::string target, options settings)
    : target_(std::move(target)),
      describe_(settings.describe ? std::move(settings.describe) : describeByTemporaryFile) {
  std::optional<unsigned> mode = settings.newFileMode;
  struct stat existing;
  const bool targetExists = ::stat(target_.c_str(), &existing) == 0;
  // A regular target's permissions, including setuid, setgid and sticky bits, override
  // newFileMode.
  if (targetExists && S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;
  // Any stat failure counts as no target, so sync is skipped only then and when syncWhenNew is
  // false.
  sync_ = targetExists || settings.syncWhenNew;

  // Without a mode to set, the file-creation mask decides, as it would for
  // the target itself.
  std::string candidate;
  int code = EEXIST;
  for (int attempt = 0; attempt < 100 && code == EEXIST; ++attempt) {
    candidate = settings.temporaryPrefix + randomName();
    // With a mode, the file is created 0600 and set by fchmod, which the creation mask does not
    // reduce: mode 0644 under mask 077 would otherwise give 0600.
    fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode ? 0600 : 0666);
    code = fd_ >= 0 ? 0 : errno;
  }
  if (code != 0) {
    throw systemError(describe_(failure{step::create, code, candidate, target_}).message(), code);
  }
  temporary_ = std::move(candidate);
  remember(temporary_.c_str());

  // A throwing constructor runs no destructor, so fail()'s discard is what removes the file just
  // made.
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
  const int code = closeDescriptor(fd_);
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

void removeLiveTemporaryFiles() noexcept {
  temporaryFiles::takeAll([](const char* path) noexcept { ::unlink(path); });
}

}  // namespace marvolin
