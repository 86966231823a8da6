#pragma once

#include <string_view>

#include "commands/helpers/arguments.h"

namespace marvolin {

// Why "update" and "self-update" fail in a build without the self-update.
inline constexpr std::string_view selfUpdateOffMessage =
    "zelf bijwerken staat uit in deze build; werk marvolin bij met je pakketbeheerder";

// "update" and "self-update" (updateCommand) for a program of version
// `ownVersion` ("dev": always install): reads the release feed, prints the
// running and the newest version, and installs the newest when it is newer
// ("--check": only says so). Options: "check" and "site" (the download site).
// Parse errors, a help request included, are thrown as the command's Error.
void runUpdate(words args, std::string_view ownVersion);

}  // namespace marvolin
