// The mailbox and envelope commands.
#include <array>
#include <string>
#include <string_view>

#include "api/client.h"
#include "cli/flags.h"
#include "cli/money.h"
#include "cli/output.h"
#include "commands/arguments.h"
#include "commands/commands.h"
#include "commands/list_answer.h"
#include "commands/mailbox_list.h"
#include "commands/request_body.h"
#include "commands/simple_get.h"
#include "error.h"
#include "platform/files.h"
#include "settings/config.h"
#include "text/base64.h"

namespace marvolin {
namespace {

// One element of the "mailboxes" answer; the indexes name the fields below.
enum mailboxField { mailboxCode, mailboxName, mailboxSandbox, currentBalance, availableBalance };
constexpr std::array<recordField, 5> mailboxFields{{
    {"customer_code", "", fieldType::Text},
    {"name", "", fieldType::Text},
    {"sandbox", "", fieldType::Flag},
    {"balance", "current", fieldType::Number},
    {"balance", "available", fieldType::Number},
}};

constexpr std::array<recordField, 2> envelopeFields{{
    {"uuid", "", fieldType::Text},
    {"name", "", fieldType::Text},
}};

// "€ " (euro sign and a blank) and the amount in Dutch notation.
std::string euros(double amount) { return "\xE2\x82\xAC " + moneyNL(amount); }

// A subcommand that takes one identifier and sends one request without a
// body, printing the answer.
struct identifierRequest {
  std::string_view name;         // the option set's name, also in the usage error
  std::string_view placeholder;  // the identifier in the usage error
  std::string_view method;
  std::string_view prefix;  // the path before the escaped identifier
};

constexpr identifierRequest mailboxGet{"mailbox get", "CODE", "GET", "/mailbox/"};
constexpr identifierRequest envelopeDelete{"envelope delete", "UUID", "DELETE", "/envelope/"};

void sendForIdentifier(const identifierRequest& request, words args) {
  requireWords(args, 2,
               "gebruik: marvolin " + std::string(request.name) + " <" +
                   std::string(request.placeholder) + ">");
  const globalOpts opts = parseGlobal(std::string(request.name), wordsFrom(args, 2));
  client api = newClient(opts);
  output(opts, api.do_(request.method, std::string(request.prefix) + escapePathSegment(args[1])));
}

void createMailbox(words args) {
  std::string name;
  const globalOpts opts = parseGlobal("mailbox create", wordsFrom(args, 1), [&](FlagSet& fs) {
    fs.String(&name, "name", "", "naam van de nieuwe mailbox (verplicht)");
  });
  if (name.empty()) throw Error("--name is verplicht");
  requestBody body = requestBody::object();
  body["name"] = name;
  client api = newClient(opts);
  output(opts, api.post("/mailbox", body));
}

void downloadEnvelopePDF(words args) {
  requireWords(args, 2, "gebruik: marvolin envelope pdf <UUID> [-o out.pdf]");
  std::string outPath;
  const globalOpts opts = parseGlobal("envelope pdf", wordsFrom(args, 2), [&](FlagSet& fs) {
    fs.String(&outPath, "o", "", "uitvoerbestand (default <uuid>.pdf)");
  });
  if (outPath.empty()) outPath = downloadName(args[1], ".pdf");
  client api = newClient(opts);
  api.download("/envelope/" + escapePathSegment(args[1]) + ".pdf", outPath);
}

void createEnvelope(words args) {
  std::string mailboxOption, name, type, design;
  const globalOpts opts = parseGlobal("envelope create", wordsFrom(args, 1), [&](FlagSet& fs) {
    fs.String(&mailboxOption, "mailbox", "", std::string(mailboxOptionHelp));
    fs.String(&name, "name", "", "naam van de envelop (verplicht)");
    fs.String(&type, "type", "", "envelop-type, bv. C5-VL-LOGO (verplicht)");
    fs.String(&design, "design", "", "PDF/PNG-bestand met logo-design (alleen voor -LOGO types)");
  });
  if (name.empty() || type.empty()) throw Error("--name en --type zijn verplicht");

  requestBody body = requestBody::object();
  body["mailbox"] = resolveMailbox(mailboxOption);
  body["name"] = name;
  body["type"] = type;
  if (!design.empty()) body["design"] = base64(readFile(design));

  client api = newClient(opts);
  output(opts, api.post("/envelope", body));
}

}  // namespace

void cmdMailboxes(commandArgs args) {
  const globalOpts opts = parseGlobal("mailboxes", args);
  client api = newClient(opts);
  const std::string answer = api.get("/mailboxes");
  showList(
      opts, answer,
      listTable{
          .fields = mailboxFields,
          .columns = {{"CODE"}, {"NAAM"}, {"BESCHIKBAAR", true}, {"HUIDIG", true}, {"SANDBOX"}},
          .row =
              [](const record& mailbox) {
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

void cmdMailbox(commandArgs args) {
  requireWords(args, 1, "gebruik: marvolin mailbox <get CODE|create --name NAAM>");
  const std::string& subcommand = args[0];
  if (subcommand == "get") return sendForIdentifier(mailboxGet, args);
  if (subcommand == "create") return createMailbox(args);
  throw Error("onbekend mailbox-subcommando: " + subcommand);
}

void cmdEnvelopes(commandArgs args) {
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

void cmdEnvelope(commandArgs args) {
  requireWords(args, 1, "gebruik: marvolin envelope <get|pdf|create|delete> ...");
  const std::string& subcommand = args[0];
  if (subcommand == "get") return simpleGet("envelope get", args, "/envelope/");
  if (subcommand == "pdf") return downloadEnvelopePDF(args);
  if (subcommand == "create") return createEnvelope(args);
  if (subcommand == "delete") return sendForIdentifier(envelopeDelete, args);
  throw Error("onbekend envelope-subcommando: " + subcommand);
}

}  // namespace marvolin
