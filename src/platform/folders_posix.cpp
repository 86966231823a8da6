/*
 * Finds the missing part of a folder path by stepping to each parent until stat finds something,
 * then makes the missing folders outermost first with mode 0700, so that each mkdir has its parent
 * in place.
 */
#include "platform/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "platform/files.h"

namespace marvolin {

bool isFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void makePrivateFolders(const std::string& dir) {
  std::vector<std::string> missing;
  std::string current = dir;
  for (;;) {
    struct stat info;
    if (::stat(current.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) throw systemError("mkdir", current, ENOTDIR);
      break;
    }
    if (errno != ENOENT) throw systemError("stat", current, errno);
    missing.push_back(current);
    const std::string parent = folderOf(current);
    if (parent == current) break;
    current = parent;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // A folder that appeared since the walk counts as made.
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) throw systemError("mkdir", *it, errno);
  }
}

}  // namespace marvolin
