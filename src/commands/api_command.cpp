// The raw API call: any method on any path, with an optional raw body, or a
// download of any path into a file.
#include <optional>
#include <string>
#include <string_view>

#include "cli/output.h"
#include "commands/commands.h"
#include "commands/helpers/arguments.h"
#include "commands/helpers/service_client.h"
#include "text/raw_path.h"

namespace marvolin {
namespace {

// The methods the usage message names and the completions offer.
constexpr std::string_view kMethods[] = {"GET", "POST", "DELETE", "PUT", "PATCH"};

std::string usageMessage() {
  std::string methods;
  for (const std::string_view method : kMethods) {
    if (!methods.empty()) methods += '|';
    methods += method;
  }
  return "gebruik: marvolin api <" + methods + "> </pad> [--data JSON|@file] [-o out]";
}

struct apiOptions {
  std::string data, outPath;

  void declare(FlagSet& fs) {
    fs.String(&data, "data", "", "JSON-body of @bestand", optionValue::dataOrFile);
    fs.String(&outPath, "o", "", "response naar bestand schrijven (voor PDF's)", optionValue::file);
  }
};

void runAPI(words args) {
  apiOptions own;
  const globalOpts opts = parseGlobal("api", optionWords(args, 2, usageMessage()), own);
  // The method goes out as typed (any case, any token the HTTP layer accepts);
  // an empty word means GET. The path is appended to the base URL as typed, so
  // it may carry its own query and escapes; only what cannot stand bare in a
  // request target (a space, non-ASCII and control bytes, "#", a stray "%" and
  // the like) is escaped. Dot segments stay too.
  const std::string method = args[0].empty() ? "GET" : args[0];
  const std::string path = escapeRawPath(args[1]);

  client api = newClient(opts);
  if (!own.outPath.empty()) {
    // A download is always a GET and never reads or sends the data.
    downloadInto(api, path, own.outPath);
    return;
  }
  std::optional<std::string> body;
  if (!own.data.empty()) body = readData(own.data);
  output(opts, api.raw(method, path, body ? std::optional<std::string_view>(*body) : std::nullopt));
}

}  // namespace

const commandDefinition apiCommand{.run = runAPI,
                                   .options = [] { return globalOptionsWith(apiOptions{}); },
                                   .firstArgument = kMethods};

}  // namespace marvolin
