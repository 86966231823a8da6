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

// The whole table as text: header line, a rule of U+2500 under each column,
// then one line per row; columns two blanks apart, widths in code points,
// no trailing blanks after a left-aligned last column. Missing cells count
// as empty, extra cells are ignored.
std::string renderTable(const std::vector<column>& columns, const std::vector<tableRow>& rows);

}  // namespace marvolin
