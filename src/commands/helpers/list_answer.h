#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flags.h"
#include "cli/table.h"
#include "json/json_records.h"

namespace marvolin {

// How a list command shows its answer as a table.
struct listTable {
  std::span<const recordField> fields;         // what each element is decoded into
  std::vector<column> columns;                 // the table's columns
  std::function<tableRow(const record&)> row;  // the cells of one element
  // The line written instead of the table when the list is empty; none: the
  // table is written anyway (titles and rule only).
  std::optional<std::string> whenEmpty;
  // The line after the table, given the number of elements.
  std::function<std::string(std::size_t count)> footer;
};

// Prints a list answer: with "--json", or when the answer is not a list of
// such records, through `output`; otherwise as the table and its footer.
// Takes the answer over so that its memory is given back once it is decoded.
void showList(const globalOpts& opts, std::string answer, const listTable& table);

}  // namespace marvolin
