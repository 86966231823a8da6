/*
 * Holds the system-independent pieces of atomicFile and removedOnInterrupt. A failed step is
 * worded, the temporary file removed and a systemError thrown. Paths are added to and dropped from
 * the temporaryFiles registry.
 */
#include "platform/atomic_file.h"

#include "platform/files.h"
#include "platform/temporary_files.h"

// What every system shares: the wording of failures and the registry of
// live temporary files (temporary_files.h) seen from outside.
namespace marvolin {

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
  // Only rename names two paths, temporary and target joined by a space.
  return systemError("rename", f.temporaryPath + " " + f.target, f.code);
}

void atomicFile::fail(step what, int code) {
  // The message is built before discard(), because failure holds temporary_ by reference and
  // discard() clears it.
  systemError error(describe_(failure{what, code, temporary_, target_}).message(), code);
  discard();
  throw error;
}

removedOnInterrupt::removedOnInterrupt(std::string path) : path_(std::move(path)) {
  temporaryFiles::remember(path_.c_str());
}

removedOnInterrupt::~removedOnInterrupt() { temporaryFiles::forget(path_.c_str()); }

std::vector<std::string> liveTemporaryFiles() { return temporaryFiles::listed(); }

}  // namespace marvolin
