/*
 * Makes a folder and its missing parents by reading the attributes of each parent in turn until
 * one exists, which must be a folder, then making the collected paths with CreateDirectoryW from
 * the outermost in.
 */
#include "platform/folders.h"

#include <windows.h>

#include <cerrno>
#include <vector>

#include "platform/error_codes.h"
#include "platform/files.h"
#include "platform/wide_text.h"

namespace marvolin {

bool isFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(wideFrom(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Windows folders take their permissions from the folder they are made in
// (a user's own profile is private already): no mode to set.
void makePrivateFolders(const std::string& dir) {
  std::vector<std::string> missing;
  std::string current = dir;
  for (;;) {
    const DWORD attributes = GetFileAttributesW(wideFrom(current).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        throw systemError("mkdir", current, ENOTDIR);
      break;
    }
    const DWORD code = GetLastError();
    // A missing file or a missing parent both mean the path is not there yet; any other error
    // leaves it unknown whether it exists.
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
      throw systemError("stat", current, errnoFromSystemError(code));
    }
    missing.push_back(current);
    const std::string parent = folderOf(current);
    // A path that is its own parent ends the walk, even when nothing on it exists.
    if (parent == current) break;
    current = parent;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!CreateDirectoryW(wideFrom(*it).c_str(), nullptr)) {
      const DWORD code = GetLastError();
      // A folder that appeared since the walk counts as made.
      if (code != ERROR_ALREADY_EXISTS) throw systemError("mkdir", *it, errnoFromSystemError(code));
    }
  }
}

}  // namespace marvolin
