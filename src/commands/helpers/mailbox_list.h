#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flags.h"
#include "cli/table.h"
#include "commands/helpers/arguments.h"
#include "json/json_records.h"

namespace marvolin {

// The help text of every "--mailbox" option.
inline constexpr std::string_view mailboxOptionHelp = "mailbox-code (default uit config)";

// A list command over the items of one mailbox (envelopes, products, tags).
struct mailboxList {
  std::string_view name;        // the option set's name
  std::string_view pathBefore;  // the request path before the escaped mailbox code
  std::string_view pathAfter;   // and after it
  // Text fields only: each is one column, in this order.
  std::span<const recordField> fields;
  std::vector<column> columns;
  std::string_view noneOf;   // "geen <noneOf> in mailbox <code>" for an empty list
  std::string_view counted;  // "<n> <counted> in mailbox <code>" after the table
};

// "--mailbox": the mailbox a command works on, else the default one.
struct mailboxOption {
  std::string code;

  void declare(FlagSet& fs) { fs.String(&code, "mailbox", "", std::string(mailboxOptionHelp)); }
};

// Parses `args` with "--mailbox" and the global options, resolves the mailbox,
// sends GET pathBefore + escaped code + pathAfter and shows the answer as the
// list's table (or through `output`, see showList).
void showMailboxList(words args, const mailboxList& list);

// The options showMailboxList reads.
std::vector<optionInfo> mailboxListOptions();

}  // namespace marvolin
