#include "cli/table.h"

#include <string_view>

#include "text/utf8.h"

namespace marvolin {
namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view ruleCharacter = "\xE2\x94\x80";         // U+2500
constexpr std::string_view columnGap = "  ";

struct cellSize {
  std::size_t characters = 0;  // code points, each invalid byte counted as one
  std::size_t invalidBytes = 0;
};

// Counts like characterCount and also notes the invalid bytes, so that valid
// cells (nearly all of them) are copied in one piece.
cellSize measure(std::string_view text) {
  cellSize size;
  for (std::size_t pos = 0; pos < text.size(); ++size.characters) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const utf8Step step = decodeUTF8(text, pos);
    pos += step.length;
    if (!step.valid) ++size.invalidBytes;
  }
  return size;
}

// The cell's bytes, with U+FFFD for every byte of invalid UTF-8.
void appendCell(std::string& out, std::string_view text, const cellSize& size) {
  if (size.invalidBytes == 0) {
    out.append(text);
    return;
  }
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8Step step = decodeUTF8(text, pos);
    if (step.valid) {
      out.append(text.substr(pos, step.length));
    } else {
      out.append(replacementCharacter);
    }
    pos += step.length;
  }
}

std::size_t outputBytes(std::string_view text, const cellSize& size) {
  return text.size() + size.invalidBytes * (replacementCharacter.size() - 1);
}

std::string_view cellAt(const tableRow& row, std::size_t index) {
  return index < row.size() ? std::string_view(row[index]) : std::string_view();
}

}  // namespace

std::string renderTable(const std::vector<column>& columns, const std::vector<tableRow>& rows) {
  const std::size_t count = columns.size();
  if (count == 0) return std::string(2 + rows.size(), '\n');

  // A left-aligned last column is never padded; every other column is.
  const std::size_t paddedColumns = columns.back().right ? count : count - 1;

  // First pass: the widths, and the exact size of the text, so that it is
  // allocated once. Per line that size is the bytes of the cells, plus the
  // padding (width minus characters) of the padded columns, the gaps and "\n".
  std::vector<std::size_t> widths(count, 0);
  std::size_t cellBytes = 0;
  std::size_t paddedCharacters = 0;
  const auto account = [&](std::size_t index, std::string_view text) {
    const cellSize size = measure(text);
    if (size.characters > widths[index]) widths[index] = size.characters;
    cellBytes += outputBytes(text, size);
    if (index < paddedColumns) paddedCharacters += size.characters;
  };
  for (std::size_t i = 0; i < count; ++i) account(i, columns[i].title);
  for (const tableRow& row : rows) {
    for (std::size_t i = 0; i < count && i < row.size(); ++i) account(i, row[i]);
  }

  std::size_t widthSum = 0;
  std::size_t paddedWidthSum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    widthSum += widths[i];
    if (i < paddedColumns) paddedWidthSum += widths[i];
  }
  const std::size_t separators = (count - 1) * columnGap.size() + 1;
  const std::size_t lines = rows.size() + 1;
  std::string out;
  out.reserve(cellBytes + lines * (paddedWidthSum + separators) - paddedCharacters +
              widthSum * ruleCharacter.size() + separators);

  const auto writeLine = [&](const auto& cellText) {
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) out.append(columnGap);
      const std::string_view text = cellText(i);
      const cellSize size = measure(text);
      const std::size_t padding = widths[i] - size.characters;
      if (columns[i].right) {
        out.append(padding, ' ');
        appendCell(out, text, size);
      } else {
        appendCell(out, text, size);
        if (i + 1 < count) out.append(padding, ' ');
      }
    }
    out += '\n';
  };

  writeLine([&](std::size_t i) { return std::string_view(columns[i].title); });
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out.append(columnGap);
    for (std::size_t n = 0; n < widths[i]; ++n) out.append(ruleCharacter);
  }
  out += '\n';
  for (const tableRow& row : rows) {
    writeLine([&](std::size_t i) { return cellAt(row, i); });
  }
  return out;
}

}  // namespace marvolin
