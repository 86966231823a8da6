#include "platform/ownership.h"

#include <sys/stat.h>
#include <unistd.h>

namespace marvolin {

bool othersMayChange(const std::string& path) {
  // stat, not lstat: what is read through a symbolic link is its target,
  // and a link's own mode says nothing on Linux (always 0777).
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  if ((info.st_mode & S_IWOTH) != 0) return true;
  return info.st_uid != ::geteuid() && info.st_uid != 0;
}

}  // namespace marvolin
