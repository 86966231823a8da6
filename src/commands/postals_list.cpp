// The "postals" command: the letters of one mailbox, filtered and paged.
#include <cstdint>
#include <string>

#include "commands/commands.h"
#include "commands/helpers/list_answer.h"
#include "commands/helpers/mailbox_list.h"
#include "commands/helpers/service_client.h"
#include "settings/resolve.h"

namespace marvolin {
namespace {

// What one letter of the list is decoded into.
constexpr recordField kSummaryFields[] = {
    {"uuid", "", fieldType::Text},
    {"reference", "", fieldType::Text},
    {"customer_reference", "", fieldType::Text},
    {"type", "name", fieldType::Text},
    {"status", "code", fieldType::Integer},
    {"status", "name", fieldType::Text},
};

// The STATUS cell: "<code> <name>", or the name alone when there is no code.
std::string statusCell(std::int64_t code, const std::string& name) {
  // A code of 0 counts as no code: code 100 with name "X" gives "100 X", and code 0 with name "X"
  // gives "X".
  return code != 0 ? std::to_string(code) + " " + name : name;
}

// The indexes follow kSummaryFields: 0 uuid, 1 reference, 2 customer_reference, 3 the type's name,
// 4 and 5 the status code and name.
tableRow summaryRow(const record& letter) {
  return {letter[0].text, letter[1].text, letter[2].text, letter[3].text,
          statusCell(letter[4].integer, letter[5].text)};
}

// An empty string or 0 means the option was not given; showPostals leaves such values out of the
// query.
struct postalsOptions {
  mailboxOption mailbox;
  std::string type, status;
  std::int64_t limit = 0, offset = 0;

  void declare(FlagSet& fs) {
    mailbox.declare(fs);
    fs.String(&type, "type", "", "filter op type (bv. outbound_letter)");
    fs.String(&status, "status", "", "filter op statuscode (bv. 100)");
    fs.Int(&limit, "limit", 0, "max. aantal resultaten (API-default 500)");
    fs.Int(&offset, "offset", 0, "offset voor paginering");
  }
};

void showPostals(words args) {
  postalsOptions own;
  const globalOpts opts = parseGlobal("postals", args, own);
  const std::string mailbox = resolveMailbox(own.mailbox.code);

  // Only the filters that were given become query values. A limit or offset of zero or below is
  // left out, so the API's own default applies.
  queryValues query;
  if (!own.type.empty()) query["type"] = {own.type};
  if (!own.status.empty()) query["status"] = {own.status};
  if (own.limit > 0) query["limit"] = {std::to_string(own.limit)};
  if (own.offset > 0) query["offset"] = {std::to_string(own.offset)};

  client api = newClient(opts);
  std::string answer = api.get("/mailbox/" + escapePathSegment(mailbox) + "/postals", query);

  // Shared by the empty-list line and the footer; the footer captures it by reference, which holds
  // because showList finishes before this function returns.
  const std::string inMailbox = " in mailbox " + mailbox + "\n";
  showList(opts, std::move(answer),
           listTable{
               .fields = kSummaryFields,
               .columns = {{"UUID"}, {"REFERENTIE"}, {"KLANTREF"}, {"TYPE"}, {"STATUS"}},
               .row = summaryRow,
               .whenEmpty = "geen post gevonden" + inMailbox,
               .footer =
                   [&](std::size_t count) {
                     // For 2 letters in mailbox ABC this gives an empty line, then "2
                     // poststuk(ken) in mailbox ABC".
                     return "\n" + std::to_string(count) + " poststuk(ken)" + inMailbox;
                   },
           });
}

}  // namespace

const commandDefinition postalsCommand{
    .run = showPostals, .options = [] { return globalOptionsWith(postalsOptions{}); }};

}  // namespace marvolin
