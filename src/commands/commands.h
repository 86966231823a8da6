#pragma once

#include "commands/arguments.h"

namespace marvolin {

// The command functions. Each takes the words after its command word, prints
// its result and throws Error on failure. The command table binds them to
// their words.

// Settings: storing and trying the API key, showing and changing settings.
void cmdAuth(words args);
void cmdConfig(words args);

// Mailboxes and envelope designs.
void cmdMailboxes(words args);
void cmdMailbox(words args);
void cmdEnvelopes(words args);
void cmdEnvelope(words args);

// Letters.
void cmdPostal(words args);
void cmdPostals(words args);

// Catalogue.
void cmdProducts(words args);
void cmdProduct(words args);
void cmdTags(words args);
void cmdTag(words args);
void cmdPaperTypes(words args);

// Address validation, track and trace, fulfillment, raw API calls.
void cmdAddress(words args);
void cmdTrack(words args);
void cmdFulfillment(words args);
void cmdAPI(words args);

// The program itself: updating it, and its version line.
void cmdUpdate(words args);
void cmdVersion(words args);

}  // namespace marvolin
