// The mailbox and envelope commands.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "api/body_source.h"
#include "cli/flags.h"
#include "cli/money.h"
#include "cli/output.h"
#include "commands/commands.h"
#include "commands/helpers/arguments.h"
#include "commands/helpers/document_files.h"
#include "commands/helpers/identifier_request.h"
#include "commands/helpers/list_answer.h"
#include "commands/helpers/mailbox_list.h"
#include "commands/helpers/request_body.h"
#include "commands/helpers/service_client.h"
#include "commands/helpers/subcommands.h"
#include "error.h"
#include "json/streamed_json.h"
#include "settings/resolve.h"

namespace marvolin {
namespace {

// One element of the "mailboxes" answer; the indexes name the fields below.
enum mailboxField { mailboxCode, mailboxName, mailboxSandbox, currentBalance, availableBalance };
// The order must match the mailboxField enumerators, because the row lambda indexes records by
// them. The two "balance" entries differ only in their second part, which the enum calls current
// and available.
constexpr std::array<recordField, 5> mailboxFields{{
    {"customer_code", "", fieldType::Text},
    {"name", "", fieldType::Text},
    {"sandbox", "", fieldType::Flag},
    {"balance", "current", fieldType::Number},
    {"balance", "available", fieldType::Number},
}};

// Two text fields, as showMailboxList needs, one per column: UUID, then NAAM.
constexpr std::array<recordField, 2> envelopeFields{{
    {"uuid", "", fieldType::Text},
    {"name", "", fieldType::Text},
}};

// "€ " (euro sign and a blank) and the amount in Dutch notation.
std::string euros(double amount) { return "\xE2\x82\xAC " + moneyNL(amount); }

constexpr identifierRequest mailboxGet{
    .name = "mailbox get", .prefix = "/mailbox/", .placeholder = "CODE"};
// Uses the same identifier pattern as mailboxGet, but sends DELETE on "/envelope/" plus the
// identifier.
constexpr identifierRequest envelopeDelete{
    .name = "envelope delete", .prefix = "/envelope/", .method = "DELETE"};
// Downloads "/envelope/<uuid>.pdf". The default suffix and the help text both point to an output
// file named after the identifier with ".pdf".
constexpr identifierDownload envelopePDF{.name = "envelope pdf",
                                         .prefix = "/envelope/",
                                         .suffix = ".pdf",
                                         .defaultSuffix = ".pdf",
                                         .outputHelp = "uitvoerbestand (default <uuid>.pdf)"};

// The flag's default is empty, so a missing --name can only be caught after parsing, in
// createMailbox.
struct mailboxCreateOptions {
  std::string name;

  void declare(FlagSet& fs) {
    fs.String(&name, "name", "", "naam van de nieuwe mailbox (verplicht)");
  }
};

// The name is checked before newClient runs, so a missing name is reported even when no usable key
// exists.
void createMailbox(words args) {
  mailboxCreateOptions own;
  const globalOpts opts = parseGlobal("mailbox create", args, own);
  if (own.name.empty()) throw Error("--name is verplicht");
  // An explicit object, holding only the "name" member.
  requestBody body = requestBody::object();
  body["name"] = own.name;
  client api = newClient(opts);
  output(opts, api.post("/mailbox", body));
}

struct envelopeCreateOptions {
  mailboxOption mailbox;
  std::string name, type, design;

  void declare(FlagSet& fs) {
    mailbox.declare(fs);
    fs.String(&name, "name", "", "naam van de envelop (verplicht)");
    fs.String(&type, "type", "", "envelop-type, bv. C5-VL-LOGO (verplicht)");
    fs.String(&design, "design", "", "PDF/PNG-bestand met logo-design (alleen voor -LOGO types)",
              optionValue::file);
  }
};

// The mailbox is always resolved and sent. The design is optional and, when given, is streamed as
// base64 next to the small members.
void createEnvelope(words args) {
  envelopeCreateOptions own;
  const globalOpts opts = parseGlobal("envelope create", args, own);
  if (own.name.empty() || own.type.empty()) throw Error("--name en --type zijn verplicht");

  // The small members are gathered in an ordinary JSON object first, then copied one by one into
  // the streamed body below.
  requestBody members = requestBody::object();
  members["mailbox"] = resolveMailbox(own.mailbox.code);
  members["name"] = own.name;
  members["type"] = own.type;
  // The design's base64 is encoded from the file while the body is sent.
  std::vector<documentFile> design;
  // Opened here, before the client is built, so an unusable design path ends the command before
  // any request.
  if (!own.design.empty()) design.push_back(openDocument(own.design));
  streamedObject body;
  // The members come out of requestBody in byte order of their keys; "design" is set after all of
  // them.
  for (const auto& [key, value] : members.items()) body.set(key, jsonValue(value));
  // Index 0 names the first entry of `design`, the only one it can hold.
  if (!design.empty()) body.set("design", laterStringValue(0));
  const bodySource content = documentsBody(std::move(body).value(), design);

  client api = newClient(opts);
  output(opts, api.upload("/envelope", content));
}

// One table serves both the dispatch in runMailbox and mailboxCommand's subcommand list, so the
// words that run and the options listed for them stay in step.
constexpr subcommand kMailboxSubcommands[] = {
    {"get", [](words args) { sendForIdentifier(mailboxGet, args); }, globalOptionsOnly},
    {"create", createMailbox, [] { return globalOptionsWith(mailboxCreateOptions{}); }},
};

// Dispatched in runEnvelope in the same way, and listed again by envelopeCommand.
constexpr subcommand kEnvelopeSubcommands[] = {
    {"get", [](words args) { simpleGet("envelope get", args, "/envelope/"); }, globalOptionsOnly},
    {"pdf", [](words args) { downloadForIdentifier(envelopePDF, args); },
     [] { return downloadOptions(envelopePDF); }},
    {"create", createEnvelope, [] { return globalOptionsWith(envelopeCreateOptions{}); }},
    {"delete", [](words args) { sendForIdentifier(envelopeDelete, args); }, globalOptionsOnly},
};

void showMailboxes(words args) {
  const globalOpts opts = parseGlobal("mailboxes", args);
  client api = newClient(opts);
  // The answer goes straight into showList, which takes it over and frees it once decoded.
  showList(
      opts, api.get("/mailboxes"),
      listTable{
          .fields = mailboxFields,
          .columns = {{"CODE"}, {"NAAM"}, {"BESCHIKBAAR", true}, {"HUIDIG", true}, {"SANDBOX"}},
          .row =
              [](const record& mailbox) {
                // Available comes before current, as BESCHIKBAAR comes before HUIDIG in the
                // columns. The sandbox cell is "ja" or empty.
                return tableRow{mailbox[mailboxCode].text, mailbox[mailboxName].text,
                                euros(mailbox[availableBalance].number),
                                euros(mailbox[currentBalance].number),
                                mailbox[mailboxSandbox].flag ? "ja" : ""};
              },
          .whenEmpty = std::nullopt,
          .footer =
              [](std::size_t count) { return "\n" + std::to_string(count) + " mailbox(en)\n"; },
      });
}

// The group leaves `unknown` at its default, so an unknown word gets the named error and not the
// usage.
void runMailbox(words args) {
  runSubcommand({.command = "mailbox",
                 .usage = "gebruik: marvolin mailbox <get CODE|create --name NAAM>",
                 .subcommands = kMailboxSubcommands},
                args);
}

// An empty list prints "geen enveloppen in mailbox <code>". Otherwise the table is followed by
// "<n> envelop(pen) in mailbox <code>".
void showEnvelopes(words args) {
  showMailboxList(args, mailboxList{
                            .name = "envelopes",
                            .pathBefore = "/mailbox/",
                            .pathAfter = "/envelopes",
                            .fields = envelopeFields,
                            .columns = {{"UUID"}, {"NAAM"}},
                            .noneOf = "enveloppen",
                            .counted = "envelop(pen)",
                        });
}

void runEnvelope(words args) {
  runSubcommand({.command = "envelope",
                 .usage = "gebruik: marvolin envelope <get|pdf|create|delete> ...",
                 .subcommands = kEnvelopeSubcommands},
                args);
}

}  // namespace

// The list commands carry their own options; the group commands point at the same subcommand
// arrays that their runners dispatch on.
const commandDefinition mailboxesCommand{.run = showMailboxes, .options = globalOptionsOnly};
const commandDefinition mailboxCommand{.run = runMailbox, .subcommands = kMailboxSubcommands};
const commandDefinition envelopesCommand{.run = showEnvelopes, .options = mailboxListOptions};
const commandDefinition envelopeCommand{.run = runEnvelope, .subcommands = kEnvelopeSubcommands};

}  // namespace marvolin
