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
#include "commands/identifier_request.h"
#include "commands/postal.h"
#include "error.h"

namespace marvolin {
namespace {

// "logs", "cancel" and "delete": one request on the letter's path, answer
// printed as it came.
constexpr identifierRequest kLetterRequests[] = {
    {.name = "postal logs", .prefix = "/postal/", .suffix = "/logs"},
    {.name = "postal cancel",
     .prefix = "/postal/",
     .suffix = "/status",
     .method = "POST",
     .body = R"({"action":"cancel"})"},
    {.name = "postal delete", .prefix = "/postal/", .method = "DELETE"},
};

// "proof" and "document": the PDF of that name, streamed into a file.
constexpr identifierDownload kLetterFiles[] = {
    {.name = "postal proof",
     .prefix = "/postal/",
     .suffix = "/proof",
     .defaultSuffix = "-proof.pdf",
     .outputHelp = "uitvoerbestand"},
    {.name = "postal document",
     .prefix = "/postal/",
     .suffix = "/document",
     .defaultSuffix = "-document.pdf",
     .outputHelp = "uitvoerbestand"},
};

// The subcommand word of an option set named "postal <word>".
std::string_view wordOf(std::string_view name) { return name.substr(name.find(' ') + 1); }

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
    {"v1-uuid", translateV1Identifier},
};

}  // namespace

void cmdPostal(commandArgs args) {
  if (args.empty()) {
    throw Error(
        "gebruik: marvolin postal <get|create|calculate|cancel|proof|document|logs|delete|v1-uuid> "
        "...");
  }
  for (const identifierRequest& request : kLetterRequests) {
    if (args[0] == wordOf(request.name)) return sendForIdentifier(request, args);
  }
  for (const identifierDownload& file : kLetterFiles) {
    if (args[0] == wordOf(file.name)) return downloadForIdentifier(file, args);
  }
  for (const subcommand& sub : kSubcommands) {
    if (args[0] == sub.word) return sub.run(args);
  }
  throw Error("onbekend postal-subcommando: " + args[0]);
}

}  // namespace marvolin
