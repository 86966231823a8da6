#pragma once

#include "cli/entry.h"

namespace marvolin {

// "auth login" stores an API key, asking for it when not given; "auth status"
// tries the key by listing the mailboxes it can see.
void cmdAuth(commandArgs args);

// "config show" prints the settings with the key masked; "config set" changes
// the default mailbox or the API base URL.
void cmdConfig(commandArgs args);

}  // namespace marvolin
