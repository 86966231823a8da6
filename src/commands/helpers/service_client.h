#pragma once

#include <string>
#include <string_view>

#include "api/client.h"
#include "cli/flags.h"

namespace marvolin {

// The API client of a command: the key and the base URL resolved from the
// options, the environment and the settings file (resolveKey, resolveBaseURL),
// the trace switch from "--verbose". Throws the key resolution's Error when
// there is no usable key.
client newClient(const globalOpts& opts);

// Downloads `path` into `outPath` (client::download), then confirms it:
// "geschreven: <outPath> (<n> bytes)" on standard output, or on standard
// error when the document itself went to standard output.
void downloadInto(client& api, std::string_view path, const std::string& outPath);

}  // namespace marvolin
