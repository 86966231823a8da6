#pragma once

#include <span>
#include <string>
#include <string_view>

namespace marvolin {

// "update" and "self-update": reads the release feed, prints the running and
// the newest version, and installs the newest when it is newer ("--check":
// only says so). Options: "check" and "site" (the download site). Parse
// errors, a help request included, are thrown as the command's Error.
void cmdUpdate(std::span<const std::string> args);

// cmdUpdate for a program of version `ownVersion` ("dev": always install).
void runUpdate(std::span<const std::string> args, std::string_view ownVersion);

}  // namespace marvolin
