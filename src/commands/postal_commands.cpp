// The "postal" command: dispatch on the subcommand word, and the operations
// on one existing letter (fetch, log, cancel, delete, downloads, and the
// translation of an identifier of API version 1).
#include <optional>
#include <string>
#include <string_view>

#include "api/client.h"
#include "cli/output.h"
#include "commands/arguments.h"
#include "commands/commands.h"
#include "commands/postal.h"
#include "commands/simple_get.h"
#include "error.h"

namespace marvolin {
namespace {

// "logs", "cancel" and "delete": one request on the letter's path, answer
// printed as it came.
struct letterRequest {
  std::string_view word;                 // the subcommand word
  std::string_view method;               // the HTTP method
  std::string_view suffix;               // what follows "/postal/<UUID>" in the path
  std::optional<std::string_view> body;  // the encoded request body, if any
};

constexpr letterRequest kLetterRequests[] = {
    {"logs", "GET", "/logs", std::nullopt},
    {"cancel", "POST", "/status", R"({"action":"cancel"})"},
    {"delete", "DELETE", "", std::nullopt},
};

std::string letterPath(std::string_view uuid) { return "/postal/" + escapePathSegment(uuid); }

void sendLetterRequest(words args, const letterRequest& request) {
  const std::string name = "postal " + std::string(request.word);
  requireWords(args, 2, "gebruik: marvolin " + name + " <UUID>");
  const globalOpts opts = parseGlobal(name, wordsFrom(args, 2));
  client api = newClient(opts);
  output(opts, api.do_(request.method, letterPath(args[1]) + std::string(request.suffix), {},
                       request.body));
}

// "proof" and "document": the PDF of that name, streamed into a file.
void downloadLetterFile(words args) {
  const std::string& word = args[0];
  requireWords(args, 2, "gebruik: marvolin postal " + word + " <UUID> [-o out.pdf]");
  std::string outPath;
  const globalOpts opts = parseGlobal("postal " + word, wordsFrom(args, 2), [&](FlagSet& fs) {
    fs.String(&outPath, "o", "", "uitvoerbestand");
  });
  if (outPath.empty()) outPath = downloadName(args[1], "-" + word + ".pdf");
  client api = newClient(opts);
  api.download(letterPath(args[1]) + "/" + word, outPath);
}

void translateV1Identifier(words args) {
  requireWords(args, 3, "gebruik: marvolin postal v1-uuid <MAILBOX_CODE> <LETTER_ID>");
  const globalOpts opts = parseGlobal("postal v1-uuid", wordsFrom(args, 3));
  client api = newClient(opts);
  output(opts, api.get("/postal/v1-to-v2-uuid/" + escapePathSegment(args[1]) + "/" +
                       escapePathSegment(args[2])));
}

void getLetter(words args) { simpleGet("postal get", args, "/postal/"); }

// The other operations. Each receives every word after "postal", its own word
// first.
struct subcommand {
  std::string_view word;
  void (*run)(words args);
};

constexpr subcommand kSubcommands[] = {
    {"get", getLetter},
    {"create", postalCreate},
    {"calculate", postalCalculate},
    {"proof", downloadLetterFile},
    {"document", downloadLetterFile},
    {"v1-uuid", translateV1Identifier},
};

}  // namespace

void cmdPostal(commandArgs args) {
  if (args.empty()) {
    throw Error(
        "gebruik: marvolin postal <get|create|calculate|cancel|proof|document|logs|delete|v1-uuid> "
        "...");
  }
  for (const letterRequest& request : kLetterRequests) {
    if (args[0] == request.word) return sendLetterRequest(args, request);
  }
  for (const subcommand& sub : kSubcommands) {
    if (args[0] == sub.word) return sub.run(args);
  }
  throw Error("onbekend postal-subcommando: " + args[0]);
}

}  // namespace marvolin
