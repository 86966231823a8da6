// The catalogue commands: products, tags and paper types.
#include <array>
#include <string>
#include <string_view>

#include "cli/flags.h"
#include "cli/output.h"
#include "commands/commands.h"
#include "commands/helpers/arguments.h"
#include "commands/helpers/body_options.h"
#include "commands/helpers/identifier_request.h"
#include "commands/helpers/list_answer.h"
#include "commands/helpers/mailbox_list.h"
#include "commands/helpers/request_body.h"
#include "commands/helpers/service_client.h"
#include "commands/helpers/subcommands.h"
#include "error.h"
#include "settings/resolve.h"
#include "text/number_format.h"

namespace marvolin {
namespace {

// The fields read from each element of the "/products/" answer, in the order of the table's
// columns.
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
// The order here must match the paperTypeField enum, as the row function reads each field by those
// indexes; reordering one without the other puts values in the wrong columns. Width and height are
// both read under "size", their second name choosing the key inside it.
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

// The options of "tag create": the mailbox option first, then the table-driven tag options.
struct tagCreateOptions {
  mailboxOption mailbox;
  bodyOptions body{tagOptions};

  void declare(FlagSet& fs) {
    mailbox.declare(fs);
    body.add(fs);
  }
};

void createTag(words args) {
  tagCreateOptions own;
  // Besides the global options, parseGlobal parses the options that `own` declares.
  const globalOpts opts = parseGlobal("tag create", args, own);

  requestBody body = requestBody::object();
  // The "mailbox" key is always set, from the resolved mailbox code. The name and color keys are
  // set only when their option has a value, so an empty --name leaves "name" out of the body.
  body["mailbox"] = resolveMailbox(own.mailbox.code);
  own.body.fill(body);

  client api = newClient(opts);
  output(opts, api.post("/tag", body));
}

// "get" goes through simpleGet with the prefix "/tag/", so "tag get abc" requests "/tag/" followed
// by the escaped "abc".
constexpr subcommand kTagSubcommands[] = {
    {"get", [](words args) { simpleGet("tag get", args, "/tag/"); }, globalOptionsOnly},
    {"create", createTag, [] { return globalOptionsWith(tagCreateOptions{}); }},
};

// Products are listed per mailbox; pathBefore and pathAfter frame that mailbox in the request
// path.
void showProducts(words args) {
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

void showTags(words args) {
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

void showProduct(words args) { simpleGet("product", args, "/product/"); }

void runTag(words args) {
  runSubcommand({.command = "tag",
                 .usage = "gebruik: marvolin tag <get UUID|create --name N --color C>",
                 .subcommands = kTagSubcommands},
                args);
}

// Paper types take only the global options and one GET of "/paper_types". Each row joins width and
// height into one size column, and the footer counts the rows: three paper types end with "3
// papiersoort(en)".
void showPaperTypes(words args) {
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

}  // namespace

// Products and tags take the mailbox list options, product and paper types only the global ones,
// and tag its subcommand table.
const commandDefinition productsCommand{.run = showProducts, .options = mailboxListOptions};
const commandDefinition productCommand{.run = showProduct, .options = globalOptionsOnly};
const commandDefinition tagsCommand{.run = showTags, .options = mailboxListOptions};
const commandDefinition tagCommand{.run = runTag, .subcommands = kTagSubcommands};
const commandDefinition paperTypesCommand{.run = showPaperTypes, .options = globalOptionsOnly};

}  // namespace marvolin
