/*
 * Checks the command table as a whole. Every row has a name, a run function and at least one usage
 * line with a synopsis. No word is claimed by two rows, or by a row and help. findCommand matches
 * only exact, case-sensitive words.
 */
#include "app/command_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace marvolin {
namespace {

TEST(CommandTable, EveryRowIsCallableAndShownInTheUsageText) {
  for (const commandRow& row : commandTable()) {
    ASSERT_FALSE(row.names.empty());
    EXPECT_NE(row.definition.run, nullptr) << row.names.front();
    EXPECT_FALSE(row.usage.empty()) << row.names.front() << " has no line in the usage text";
    for (const usageLine& line : row.usage) {
      EXPECT_FALSE(line.synopsis.empty()) << row.names.front();
    }
  }
}

TEST(CommandTable, NoWordCallsTwoThings) {
  std::map<std::string_view, std::string_view> owner;
  // The help words are entered first, so a command row that reuses one is reported as clashing
  // with help.
  for (const std::string_view word : helpWords) owner.emplace(word, "help");
  for (const commandRow& row : commandTable()) {
    for (const std::string_view word : row.names) {
      // emplace keeps the first owner, so fresh is false exactly when the word was already taken.
      const auto [it, fresh] = owner.emplace(word, row.names.front());
      EXPECT_TRUE(fresh) << '"' << word << "\" belongs to " << it->second << " and to "
                         << row.names.front();
    }
  }
}

TEST(CommandTable, FindsRowsByExactWord) {
  ASSERT_NE(findCommand("paper-types"), nullptr);
  EXPECT_EQ(findCommand("paper-types"), findCommand("papertypes"));
  EXPECT_EQ(findCommand("Mailboxes"), nullptr);
  EXPECT_EQ(findCommand("mailboxe"), nullptr);
  EXPECT_EQ(findCommand(""), nullptr);
  // help is handled apart from the table, so it has no row to find.
  EXPECT_EQ(findCommand("help"), nullptr);
}

}  // namespace
}  // namespace marvolin
