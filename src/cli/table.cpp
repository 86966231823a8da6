#include "cli/table.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/memory.h"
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
  bool asWritten = true;       // shown byte for byte as it stands
};

// What a cell shows: control characters in their shown form (see shownForm),
// U+FFFD for every byte of invalid UTF-8, everything else as it is.
cellSize measure(std::string_view text) {
  cellSize size;
  std::size_t pos = 0;
#if defined(__SSE2__)
  // Printable ASCII, nearly all of most cells, sixteen bytes at a time: as
  // signed numbers, the bytes from 0x20 to 0x7E are those above 0x1F but DEL.
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  const __m128i del = _mm_set1_epi8(0x7F);
  while (text.size() - pos >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
    const __m128i others =
        _mm_or_si128(_mm_cmpgt_epi8(lastControl, bytes), _mm_cmpeq_epi8(bytes, del));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(others));
    const std::size_t plain = mask == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(mask));
    pos += plain;
    size.characters += plain;
    size.bytes += plain;
    if (mask != 0) break;
  }
#endif
  while (pos < text.size()) {
    ++size.characters;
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
      size.asWritten = false;
      continue;
    }
    const std::string_view form = shownForm(step.codePoint);
    if (form.empty()) {
      size.bytes += step.length;
    } else {
      size.characters += characterCount(form) - 1;
      size.bytes += form.size();
      size.asWritten = false;
    }
  }
  return size;
}

// Writes the shown form of a cell, size.bytes long, at `to`. A cell shown as
// it is written (nearly all of them) is copied in one piece. Its size alone
// does not tell: a bidirectional control takes as many bytes as the U+FFFD
// shown for it.
void copyCell(char* to, std::string_view text, const cellSize& size) {
  if (size.asWritten) {
    // An empty cell may have no bytes at all to copy from.
    if (!text.empty()) std::memcpy(to, text.data(), text.size());
    return;
  }
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8Step step = decodeUTF8(text, pos);
    const std::string_view form = step.valid ? shownForm(step.codePoint) : replacementCharacter;
    const std::string_view shown = form.empty() ? text.substr(pos, step.length) : form;
    std::memcpy(to, shown.data(), shown.size());
    to += shown.size();
    pos += step.length;
  }
}

}  // namespace

tableBuilder::tableBuilder(std::vector<column> columns)
    : columns_(std::move(columns)), widths_(columns_.size(), 0) {
  for (std::size_t i = 0; i < columns_.size(); ++i) addCell(i, columns_[i].title);
}

void tableBuilder::addCell(std::size_t index, std::string_view text) {
  const cellSize size = measure(text);
  const cellHeader header{size.bytes, size.characters};
  const std::size_t needed = sizeof header + size.bytes;
  if (blocks_.empty() || blocks_.back().size - blocks_.back().used < needed) {
    const std::size_t bytes = std::max(blocks_.empty() ? kFirstBlockBytes : kBlockBytes, needed);
    blocks_.push_back(block{std::make_unique_for_overwrite<char[]>(bytes), 0, bytes});
    preferLargePages(blocks_.back().bytes.get(), bytes);
  }
  block& last = blocks_.back();
  char* at = last.bytes.get() + last.used;
  std::memcpy(at, &header, sizeof header);
  copyCell(at + sizeof header, text, size);
  last.used += needed;
  if (size.characters > widths_[index]) widths_[index] = size.characters;
}

void tableBuilder::add(const tableRow& row) {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    addCell(i, i < row.size() ? std::string_view(row[i]) : std::string_view());
  }
  ++rows_;
}

std::size_t tableBuilder::rows() const { return rows_; }

void tableBuilder::write(const std::function<void(std::string_view)>& write) const {
  const std::size_t count = columns_.size();
  if (count == 0) return write(std::string(2 + rows_, '\n'));

  // A piece is handed on once it holds kPieceBytes; a line is added whole.
  constexpr std::size_t kPieceBytes = 128 * 1024;
  std::string piece;
  piece.reserve(kPieceBytes + 4096);
  const auto lineDone = [&] {
    piece += '\n';
    if (piece.size() >= kPieceBytes) {
      write(piece);
      piece.clear();
    }
  };
  const auto addRule = [&] {
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) piece.append(columnGap);
      for (std::size_t n = 0; n < widths_[i]; ++n) piece.append(ruleCharacter);
    }
    lineDone();
  };

  // The cells one after another, titles first; the rule follows the titles.
  std::size_t i = 0;  // the column of the next cell
  bool titles = true;
  for (const block& b : blocks_) {
    for (std::size_t pos = 0; pos < b.used;) {
      cellHeader header;
      std::memcpy(&header, b.bytes.get() + pos, sizeof header);
      const std::string_view shown(b.bytes.get() + pos + sizeof header, header.bytes);
      pos += sizeof header + header.bytes;

      if (i > 0) piece.append(columnGap);
      const std::size_t padding = widths_[i] - header.characters;
      if (columns_[i].right) {
        piece.append(padding, ' ');
        piece.append(shown);
      } else {
        piece.append(shown);
        if (i + 1 < count) piece.append(padding, ' ');
      }
      if (++i == count) {
        i = 0;
        lineDone();
        if (titles) addRule();
        titles = false;
      }
    }
  }
  if (!piece.empty()) write(piece);
}

std::string renderTable(const std::vector<column>& columns, const std::vector<tableRow>& rows) {
  tableBuilder table(columns);
  for (const tableRow& row : rows) table.add(row);
  std::string out;
  table.write([&out](std::string_view piece) { out.append(piece); });
  return out;
}

}  // namespace marvolin
