#pragma once

#include <string>

namespace marvolin {

// Whether `path` names a folder (symbolic links followed).
bool isFolder(const std::string& path);

// Creates `dir` and its missing parents, readable by the owner only. Throws
// "mkdir <folder>: ..." naming the folder that could not be made, or
// "stat <folder>: ..." when the system cannot tell whether it exists.
void makePrivateFolders(const std::string& dir);

}  // namespace marvolin
