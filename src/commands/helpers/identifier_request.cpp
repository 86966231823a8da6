/*
 * An identifier-based request is built from a name, a path prefix and a suffix. sendForIdentifier
 * prints the answer, while downloadForIdentifier streams it to a file. Both take the identifier as
 * the first word and hand the rest to parseGlobal through optionWords.
 */
#include "commands/helpers/identifier_request.h"

#include "cli/output.h"
#include "commands/helpers/service_client.h"

namespace marvolin {
namespace {

std::string pathFor(std::string_view prefix, std::string_view identifier, std::string_view suffix) {
  return std::string(prefix) + escapePathSegment(identifier) + std::string(suffix);
}

// "-o": where a download goes.
struct outputOption {
  std::string_view help;
  std::string path = {};

  void declare(FlagSet& fs) { fs.String(&path, "o", "", std::string(help), optionValue::file); }
};

}  // namespace

void sendForIdentifier(const identifierRequest& request, words args) {
  const globalOpts opts = parseGlobal(
      std::string(request.name), optionWords(args, 1,
                                             "gebruik: marvolin " + std::string(request.name) +
                                                 " <" + std::string(request.placeholder) + ">"));
  client api = newClient(opts);
  // The identifier is escaped by escapePathSegment before it is placed between prefix and suffix.
  output(opts, api.do_(request.method, pathFor(request.prefix, args[0], request.suffix), {},
                       request.body));
}

void simpleGet(std::string_view name, words args, std::string_view prefix) {
  sendForIdentifier({.name = name, .prefix = prefix}, args);
}

void downloadForIdentifier(const identifierDownload& download, words args) {
  const std::string name(download.name);
  outputOption output{.help = download.outputHelp};
  const globalOpts opts = parseGlobal(
      name, optionWords(args, 1, "gebruik: marvolin " + name + " <UUID> [-o out.pdf]"), output);
  // An "-o" path wins; otherwise the identifier "a/b" with ".pdf" becomes "a_b.pdf".
  const std::string outPath =
      output.path.empty() ? downloadName(args[0], download.defaultSuffix) : output.path;
  client api = newClient(opts);
  downloadInto(api, pathFor(download.prefix, args[0], download.suffix), outPath);
}

std::vector<optionInfo> downloadOptions(const identifierDownload& download) {
  // The listed "-o" carries the same help text as the one downloadForIdentifier declares.
  return globalOptionsWith(outputOption{.help = download.outputHelp});
}

}  // namespace marvolin
