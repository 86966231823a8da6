#pragma once

#include "cli/entry.h"

namespace marvolin {

// The service commands. Each takes the words after its command word, prints
// its result and throws Error on failure.

// Mailboxes and envelope designs.
void cmdMailboxes(commandArgs args);
void cmdMailbox(commandArgs args);
void cmdEnvelopes(commandArgs args);
void cmdEnvelope(commandArgs args);

// Letters.
void cmdPostal(commandArgs args);
void cmdPostals(commandArgs args);

// Catalogue.
void cmdProducts(commandArgs args);
void cmdProduct(commandArgs args);
void cmdTags(commandArgs args);
void cmdTag(commandArgs args);
void cmdPaperTypes(commandArgs args);

// Address validation, track and trace, fulfillment, raw API calls.
void cmdAddress(commandArgs args);
void cmdTrack(commandArgs args);
void cmdFulfillment(commandArgs args);
void cmdAPI(commandArgs args);

}  // namespace marvolin
