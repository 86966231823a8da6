#include "cli/table.h"

#include <string_view>

#include "text/shown_text.h"
#include "text/utf8.h"

namespace marvolin {
namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view ruleCharacter = "\xE2\x94\x80";         // U+2500
constexpr std::string_view columnGap = "  ";

struct cellSize {
  std::size_t characters = 0;  // characters shown
  std::size_t bytes = 0;       // bytes shown
};

// What a cell shows: control characters in their shown form (see shownForm),
// U+FFFD for every byte of invalid UTF-8, everything else as it is.
cellSize measure(std::string_view text) {
  cellSize size;
  for (std::size_t pos = 0; pos < text.size(); ++size.characters) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b >= 0x20 && b < 0x7F) {
      ++pos;
      ++size.bytes;
      continue;
    }
    const utf8Step step = decodeUTF8(text, pos);
    pos += step.length;
    if (!step.valid) {
      size.bytes += replacementCharacter.size();
      continue;
    }
    const std::string_view form = shownForm(step.codePoint);
    if (form.empty()) {
      size.bytes += step.length;
    } else {
      size.characters += characterCount(form) - 1;
      size.bytes += form.size();
    }
  }
  return size;
}

// Every replacement is longer than what it replaces, so a cell shown in as
// many bytes as it has (nearly all of them) is copied in one piece.
void appendCell(std::string& out, std::string_view text, const cellSize& size) {
  if (size.bytes == text.size()) {
    out.append(text);
    return;
  }
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8Step step = decodeUTF8(text, pos);
    const std::string_view form = step.valid ? shownForm(step.codePoint) : replacementCharacter;
    out.append(form.empty() ? text.substr(pos, step.length) : form);
    pos += step.length;
  }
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
    cellBytes += size.bytes;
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
