#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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

// The same table, gathered a row at a time and written in pieces, for long
// lists: each cell is measured once, when it is added, and kept in its shown
// form next to the cells before it, so that a row costs no memory of its own
// beyond its bytes and two numbers per cell.
class tableBuilder {
 public:
  explicit tableBuilder(std::vector<column> columns);

  void add(const tableRow& row);
  std::size_t rows() const;

  // Hands the table, exactly as renderTable gives it, to `write` in pieces of
  // about 128 KiB.
  void write(const std::function<void(std::string_view)>& write) const;

 private:
  // The cells are kept one after another in blocks, each a header and the
  // cell's shown bytes. A block is never moved or grown, so that adding a
  // cell never copies those before it. A short table fits the first block;
  // the blocks of a long one are large enough to be backed by large pages.
  static constexpr std::size_t kFirstBlockBytes = 256 * 1024;
  static constexpr std::size_t kBlockBytes = 16 * 1024 * 1024;
  struct cellHeader {
    std::size_t bytes;       // shown bytes that follow the header
    std::size_t characters;  // characters they show
  };
  struct block {
    std::unique_ptr<char[]> bytes;
    std::size_t used;
    std::size_t size;
  };
  void addCell(std::size_t index, std::string_view text);

  std::vector<column> columns_;
  std::vector<std::size_t> widths_;
  std::vector<block> blocks_;  // titles first, then columns_.size() cells per row
  std::size_t rows_ = 0;
};

}  // namespace marvolin
