#include "commands/service_client.h"

#include "settings/config.h"

namespace marvolin {

client newClient(const globalOpts& opts) {
  return client(clientOptions{
      .baseURL = resolveBaseURL(opts.baseURL),
      .key = resolveKey(opts.apiKey),
      .verbose = opts.verbose,
  });
}

}  // namespace marvolin
