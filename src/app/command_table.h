#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "commands/commands.h"

namespace marvolin {

// The sections of the usage text that list commands, in the order they
// appear.
enum class usageSection { settings, mailboxes, envelopes, letters, other };

// Where a usage line's description starts.
enum class descriptionAt {
  column,            // at the 37th character, as most lines have it
  wideColumn,        // at the 68th character, for the long "postal" synopses
  afterThreeBlanks,  // three blanks after a synopsis wider than the column
};

// One line of the usage text: the synopsis and, when it has one, the
// description.
struct usageLine {
  std::string_view synopsis;
  std::string description = {};
  descriptionAt at = descriptionAt::column;
};

// One command: the words that call it, its lines in the usage text, how it
// runs and what it accepts, and whether the update notice may follow a
// success.
struct commandRow {
  std::vector<std::string_view> names;  // the command word and its aliases
  usageSection section;
  std::vector<usageLine> usage;  // in the order they are shown
  commandDefinition definition;
  bool notice = true;
};

// The command table, the one list of the program's commands. Adding a
// command means one row here and the command's own file.
const std::vector<commandRow>& commandTable();

// The row whose names include `word` exactly; null when there is none.
const commandRow* findCommand(std::string_view word);

// The words that print the usage text. They are not commands: the usage
// text is made from the table.
inline constexpr std::array<std::string_view, 3> helpWords{"-h", "help", "--help"};

}  // namespace marvolin
