// The "postal" command: dispatch on the subcommand word, and the operations
// on one existing letter (fetch, log, cancel, delete, downloads, and the
// translation of an identifier of API version 1).
#include <optional>
#include <string>
#include <string_view>

#include "cli/output.h"
#include "commands/commands.h"
#include "commands/helpers/arguments.h"
#include "commands/helpers/identifier_request.h"
#include "commands/helpers/service_client.h"
#include "commands/helpers/subcommands.h"
#include "commands/postal_create.h"
#include "error.h"

namespace marvolin {
namespace {

// "logs", "cancel" and "delete": one request on the letter's path, answer
// printed as it came.
constexpr identifierRequest kLogs{.name = "postal logs", .prefix = "/postal/", .suffix = "/logs"};
// Sends POST on "/postal/<id>/status" with the fixed body {"action":"cancel"}.
constexpr identifierRequest kCancel{.name = "postal cancel",
                                    .prefix = "/postal/",
                                    .suffix = "/status",
                                    .method = "POST",
                                    .body = R"({"action":"cancel"})"};
// Sends DELETE on the letter's own path, with no suffix.
constexpr identifierRequest kDelete{
    .name = "postal delete", .prefix = "/postal/", .method = "DELETE"};

// "proof" and "document": the PDF of that name, streamed into a file.
constexpr identifierDownload kProof{.name = "postal proof",
                                    .prefix = "/postal/",
                                    .suffix = "/proof",
                                    .defaultSuffix = "-proof.pdf",
                                    .outputHelp = "uitvoerbestand"};
// Uses the same pattern as kProof on "/document". Its default name ends in "-document.pdf" rather
// than "-proof.pdf", so the two downloads of one letter do not land on the same default file.
constexpr identifierDownload kDocument{.name = "postal document",
                                       .prefix = "/postal/",
                                       .suffix = "/document",
                                       .defaultSuffix = "-document.pdf",
                                       .outputHelp = "uitvoerbestand"};

// The mailbox code and the v1 letter id are the first two words, and the usage text is what
// optionWords is given for them. Each word is escaped as its own path segment, so the request is
// GET "/postal/v1-to-v2-uuid/<code>/<id>".
void translateV1Identifier(words args) {
  const globalOpts opts = parseGlobal(
      "postal v1-uuid",
      optionWords(args, 2, "gebruik: marvolin postal v1-uuid <MAILBOX_CODE> <LETTER_ID>"));
  client api = newClient(opts);
  output(opts, api.get("/postal/v1-to-v2-uuid/" + escapePathSegment(args[0]) + "/" +
                       escapePathSegment(args[1])));
}

// runSubcommand takes the first entry whose word matches, and the words here are all distinct. The
// same array also serves as postalCommand's subcommand list.
constexpr subcommand kSubcommands[] = {
    {"get", [](words args) { simpleGet("postal get", args, "/postal/"); }, globalOptionsOnly},
    {"create", postalCreate, postalCreateOptions},
    {"calculate", postalCalculate, postalCalculateOptions},
    {"cancel", [](words args) { sendForIdentifier(kCancel, args); }, globalOptionsOnly},
    {"proof", [](words args) { downloadForIdentifier(kProof, args); },
     [] { return downloadOptions(kProof); }},
    {"document", [](words args) { downloadForIdentifier(kDocument, args); },
     [] { return downloadOptions(kDocument); }},
    {"logs", [](words args) { sendForIdentifier(kLogs, args); }, globalOptionsOnly},
    {"delete", [](words args) { sendForIdentifier(kDelete, args); }, globalOptionsOnly},
    {"v1-uuid", translateV1Identifier, globalOptionsOnly},
};

// The usage lists the words in the same order as kSubcommands.
void runPostal(words args) {
  runSubcommand({.command = "postal",
                 .usage = "gebruik: marvolin postal "
                          "<get|create|calculate|cancel|proof|document|logs|delete|v1-uuid> ...",
                 .subcommands = kSubcommands},
                args);
}

}  // namespace

const commandDefinition postalCommand{.run = runPostal, .subcommands = kSubcommands};

}  // namespace marvolin
