#pragma once

#include <string>
#include <vector>

namespace marvolin {

// One column of a text table.
struct column {
  std::string title;
  bool right = false;  // right-aligned (amounts, weights)
};

using tableRow = std::vector<std::string>;

// The whole table as text, every line ending in "\n": the header line, a rule
// of U+2500 as wide as each column, then one line per row. Control
// characters are shown as shownForm gives them and each byte of invalid UTF-8
// as U+FFFD; widths count the characters shown ("^[" as two). Columns
// stand two blanks apart; a right-aligned cell gets its blanks before it (in
// the last column too), a left-aligned one after it, except in the last column,
// which gets no trailing blanks. Missing cells count as empty texts, extra
// cells are ignored.
std::string renderTable(const std::vector<column>& columns, const std::vector<tableRow>& rows);

}  // namespace marvolin
