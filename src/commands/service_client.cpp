/*
 * Builds a command's API client from the resolved base URL, key and trace switch, adding a time
 * limit only when one resolves.
 */
#include "commands/service_client.h"

#include "settings/config.h"

namespace marvolin {

client newClient(const globalOpts& opts) {
  clientOptions options{
      .baseURL = resolveBaseURL(opts.baseURL),
      .key = resolveKey(opts.apiKey),
      .verbose = opts.verbose,
  };
  if (const auto limit = resolveTimeLimit()) options.timeLimit = *limit;
  return client(std::move(options));
}

}  // namespace marvolin
