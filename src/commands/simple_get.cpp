/*
 * Builds the path from `prefix` and the escaped second word, so the identifier cannot add a path
 * segment or a query, and reads options only from the words after it.
 */
#include "commands/simple_get.h"

#include "api/client.h"
#include "cli/output.h"

namespace marvolin {

void simpleGet(std::string_view name, words args, std::string_view prefix) {
  requireWords(args, 2, "gebruik: marvolin " + std::string(name) + " <UUID>");
  const globalOpts opts = parseGlobal(std::string(name), wordsFrom(args, 2));
  client api = newClient(opts);
  output(opts, api.get(std::string(prefix) + escapePathSegment(args[1])));
}

}  // namespace marvolin
