/*
 * Runs a list command over the items of one mailbox. It parses the arguments together with
 * "--mailbox", resolves which mailbox is meant, and sends a GET whose path has the escaped mailbox
 * code between the list's two path parts. The answer is handed to showList with a table built from
 * the mailboxList. Each decoded field becomes one text cell in field order, and both the
 * empty-list line and the footer name the mailbox.
 */
#include "commands/helpers/mailbox_list.h"

#include "cli/flags.h"
#include "commands/helpers/list_answer.h"
#include "commands/helpers/service_client.h"
#include "settings/resolve.h"

namespace marvolin {

void showMailboxList(words args, const mailboxList& list) {
  mailboxOption mailboxOwn;
  const globalOpts opts = parseGlobal(std::string(list.name), args, mailboxOwn);
  const std::string mailbox = resolveMailbox(mailboxOwn.code);
  client api = newClient(opts);
  std::string answer = api.get(std::string(list.pathBefore) + escapePathSegment(mailbox) +
                               std::string(list.pathAfter));

  // Built once and shared by the empty-list line and the footer lambda, which captures it by
  // reference; that holds because showList uses the footer before this function returns.
  const std::string inMailbox = " in mailbox " + mailbox + "\n";
  showList(opts, std::move(answer),
           listTable{
               .fields = list.fields,
               .columns = list.columns,
               .row =
                   [](const record& element) {
                     // Cells follow the decoded fields one for one, so they line up with the
                     // columns only while the fields are text fields listed in column order.
                     tableRow cells;
                     cells.reserve(element.size());
                     for (const fieldValue& value : element) cells.push_back(value.text);
                     return cells;
                   },
               .whenEmpty = "geen " + std::string(list.noneOf) + inMailbox,
               .footer =
                   [&](std::size_t count) {
                     // For 3 elements, counted "envelop(pen)" and mailbox ABC, this gives an empty
                     // line, then "3 envelop(pen) in mailbox ABC".
                     return "\n" + std::to_string(count) + " " + std::string(list.counted) +
                            inMailbox;
                   },
           });
}

std::vector<optionInfo> mailboxListOptions() { return globalOptionsWith(mailboxOption{}); }

}  // namespace marvolin
