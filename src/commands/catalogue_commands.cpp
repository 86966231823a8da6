// The catalogue commands: products, tags and paper types.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "api/client.h"
#include "cli/flags.h"
#include "cli/output.h"
#include "commands/arguments.h"
#include "commands/body_options.h"
#include "commands/commands.h"
#include "commands/identifier_request.h"
#include "commands/list_answer.h"
#include "commands/mailbox_list.h"
#include "commands/request_body.h"
#include "error.h"
#include "settings/config.h"
#include "text/number_format.h"

namespace marvolin {
namespace {

constexpr std::array<recordField, 3> productFields{{
    {"uuid", "", fieldType::Text},
    {"reference", "", fieldType::Text},
    {"description", "", fieldType::Text},
}};

constexpr std::array<recordField, 3> tagFields{{
    {"uuid", "", fieldType::Text},
    {"name", "", fieldType::Text},
    {"color", "", fieldType::Text},
}};

// One element of the "paper_types" answer; the indexes name the fields below.
enum paperTypeField { paperCode, paperDescription, paperWidth, paperHeight, paperWeight };
constexpr std::array<recordField, 5> paperTypeFields{{
    {"code", "", fieldType::Text},
    {"description", "", fieldType::Text},
    {"size", "width", fieldType::Number},
    {"size", "height", fieldType::Number},
    {"weight", "", fieldType::Number},
}};

// The optional options of "tag create"; each sets the body key of its own
// name when its value is not empty.
constexpr bodyOption tagOptions[] = {
    {"name", "tagnaam", "name"},
    {"color", "kleur: primary|yellow|light-orange|orange|purple|blue|red|green", "color"},
};

void createTag(words args) {
  std::string mailboxOption;
  bodyOptions options(tagOptions);
  const globalOpts opts = parseGlobal("tag create", wordsFrom(args, 1), [&](FlagSet& fs) {
    fs.String(&mailboxOption, "mailbox", "", std::string(mailboxOptionHelp));
    options.add(fs);
  });

  requestBody body = requestBody::object();
  body["mailbox"] = resolveMailbox(mailboxOption);
  options.fill(body);

  client api = newClient(opts);
  output(opts, api.post("/tag", body));
}

}  // namespace

void cmdProducts(commandArgs args) {
  showMailboxList(args, mailboxList{
                            .name = "products",
                            .pathBefore = "/products/",
                            .pathAfter = "",
                            .fields = productFields,
                            .columns = {{"UUID"}, {"REFERENTIE"}, {"OMSCHRIJVING"}},
                            .noneOf = "producten",
                            .counted = "product(en)",
                        });
}

void cmdTags(commandArgs args) {
  showMailboxList(args, mailboxList{
                            .name = "tags",
                            .pathBefore = "/tags/",
                            .pathAfter = "",
                            .fields = tagFields,
                            .columns = {{"UUID"}, {"NAAM"}, {"KLEUR"}},
                            .noneOf = "tags",
                            .counted = "tag(s)",
                        });
}

void cmdProduct(commandArgs args) {
  // The identifier comes right after the command word: simpleGet expects a
  // subcommand word in front of it.
  std::vector<std::string> withSubcommand{"get"};
  withSubcommand.insert(withSubcommand.end(), args.begin(), args.end());
  simpleGet("product", withSubcommand, "/product/");
}

void cmdTag(commandArgs args) {
  requireWords(args, 1, "gebruik: marvolin tag <get UUID|create --name N --color C>");
  const std::string& subcommand = args[0];
  if (subcommand == "get") return simpleGet("tag get", args, "/tag/");
  if (subcommand == "create") return createTag(args);
  throw Error("onbekend tag-subcommando: " + subcommand);
}

void cmdPaperTypes(commandArgs args) {
  const globalOpts opts = parseGlobal("papertypes", args);
  client api = newClient(opts);
  showList(
      opts, api.get("/paper_types"),
      listTable{
          .fields = paperTypeFields,
          .columns = {{"CODE"}, {"OMSCHRIJVING"}, {"FORMAAT (mm)"}, {"GEWICHT (g)", true}},
          .row =
              [](const record& paper) {
                // "<width> × <height>", with U+00D7.
                return tableRow{paper[paperCode].text, paper[paperDescription].text,
                                formatG(paper[paperWidth].number) + " \xC3\x97 " +
                                    formatG(paper[paperHeight].number),
                                formatG(paper[paperWeight].number)};
              },
          .whenEmpty = "geen papiersoorten beschikbaar\n",
          .footer =
              [](std::size_t count) { return "\n" + std::to_string(count) + " papiersoort(en)\n"; },
      });
}

}  // namespace marvolin
