/*
 * Builds a command's API client from the resolved base URL, key and trace switch. Downloads a
 * document and confirms it on standard output, or on standard error when the document itself went
 * to standard output.
 */
#include "commands/helpers/service_client.h"

#include "platform/stdio.h"
#include "settings/resolve.h"

namespace marvolin {

client newClient(const globalOpts& opts) {
  clientOptions options{
      .baseURL = resolveBaseURL(opts.baseURL),
      .key = resolveKey(opts.apiKey),
      .verbose = opts.verbose,
  };
  // The time limit is only set when one resolves; otherwise clientOptions keeps whatever it starts
  // with.
  if (const auto limit = resolveTimeLimit()) options.timeLimit = *limit;
  return client(std::move(options));
}

void downloadInto(client& api, std::string_view path, const std::string& outPath) {
  const downloaded written = api.download(path, outPath);
  const std::string line =
      "geschreven: " + outPath + " (" + std::to_string(written.bytes) + " bytes)\n";
  // Standard output then holds the document and nothing else.
  if (written.toStandardOutput) {
    writeErr(line);
  } else {
    writeOut(line);
  }
}

}  // namespace marvolin
