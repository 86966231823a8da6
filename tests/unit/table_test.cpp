#include "cli/table.h"

#include <gtest/gtest.h>

namespace marvolin {
namespace {

TEST(RenderTable, AlignsColumnsByCharacterCount) {
  const std::vector<column> columns = {{"CODE", false}, {"NAAM", false}, {"BEDRAG", true}};
  const std::vector<tableRow> rows = {{"ZKWT", "Hoofdkantoor", "€ 1.234,50"},
                                      {"AB", "Zoë", "€ 0,00"}};
  EXPECT_EQ(renderTable(columns, rows),
            "CODE  NAAM              BEDRAG\n"
            "────  ────────────  ──────────\n"
            "ZKWT  Hoofdkantoor  € 1.234,50\n"
            "AB    Zoë               € 0,00\n");
}

TEST(RenderTable, WithoutRowsWritesHeaderAndRule) {
  EXPECT_EQ(renderTable({{"CODE", false}, {"BEDRAG", true}}, {}),
            "CODE  BEDRAG\n"
            "────  ──────\n");
}

TEST(RenderTable, MissingCellsCountAsEmpty) {
  // Left-aligned last column: a missing last cell adds nothing after the gap.
  EXPECT_EQ(renderTable({{"A", false}, {"B", true}, {"C", false}}, {{"xyz", "12", "last"}, {"x"}}),
            "A     B  C\n"
            "───  ──  ────\n"
            "xyz  12  last\n"
            "x" +
                std::string(8, ' ') + "\n");
  // Right-aligned last column: a missing last cell is blanks up to the width.
  EXPECT_EQ(renderTable({{"A", false}, {"BEDRAG", true}}, {{"x"}, {}}),
            "A  BEDRAG\n"
            "─  ──────\n"
            "x" +
                std::string(8, ' ') + "\n" + std::string(9, ' ') + "\n");
}

TEST(RenderTable, TitleWiderThanEveryCellSetsTheWidth) {
  EXPECT_EQ(renderTable({{"OMSCHRIJVING", false}, {"N", false}}, {{"ab", "1"}}),
            "OMSCHRIJVING  N\n"
            "────────────  ─\n"
            "ab            1\n");
}

TEST(RenderTable, EuroSignCountsAsOneCharacter) {
  EXPECT_EQ(renderTable({{"B", true}, {"X", false}}, {{"€ 0,00", "a"}, {"1", "b"}}),
            "     B  X\n"
            "──────  ─\n"
            "€ 0,00  a\n"
            "     1  b\n");
}

TEST(RenderTable, ExtraCellsAreIgnoredForWidthsToo) {
  EXPECT_EQ(renderTable({{"A", false}, {"B", false}}, {{"a", "b", "a very long extra cell"}}),
            "A  B\n"
            "─  ─\n"
            "a  b\n");
}

TEST(RenderTable, InvalidUTF8ShowsReplacementCharacterPerByte) {
  // "\xC3(" is a broken two-byte sequence: one replacement character and "(".
  EXPECT_EQ(renderTable({{"NAAM", false}, {"N", true}}, {{"a\xFF\xFE", "1"}, {"\xC3(", "2"}}),
            "NAAM  N\n"
            "────  ─\n"
            "a\uFFFD\uFFFD   1\n"
            "\uFFFD(    2\n");
}

TEST(RenderTable, ControlCharactersAreShownAndCountedAsShown) {
  // "^[" and "^J" are two characters each; a C1 control is one U+FFFD.
  EXPECT_EQ(renderTable({{"ID", false}, {"N", true}, {"X", false}},
                        {{"\x1B[31mRED", "a\nb", "\u009B"}, {"plain", "1", "x"}}),
            "ID            N  X\n"
            "─────────  ────  ─\n"
            "^[[31mRED  a^Jb  \uFFFD\n"
            "plain         1  x\n");
}

TEST(RenderTable, MeasuresSpecialCharactersWhereverTheyStandInLongCells) {
  // Long cells are measured several bytes at a time; the width (the rule's
  // length here) must count each special character wherever it stands.
  struct special {
    std::string written;
    std::string shown;
    std::size_t characters;
  };
  const special specials[] = {
      {"\x1B", "^[", 2},
      {"\x7F", "^?", 2},
      {"\xC3\xA9", "\xC3\xA9", 1},
      {"\xFF", "\uFFFD", 1},
      {"~", "~", 1},
      // As many bytes as the U+FFFD shown for it.
      {"\u202E", "\uFFFD", 1},
  };
  for (std::size_t offset = 0; offset < 20; ++offset) {
    for (const special& s : specials) {
      const std::string before(offset, 'a'), after(19 - offset, 'b');
      std::string rule;
      for (std::size_t n = 0; n < 19 + s.characters; ++n) rule += "\u2500";
      EXPECT_EQ(renderTable({{"A", false}}, {{before + s.written + after}}),
                "A\n" + rule + "\n" + before + s.shown + after + "\n")
          << offset << " " << s.shown;
    }
  }
}

TEST(RenderTable, LongTablesKeepEveryRowInOrder) {
  // Enough rows to need more than one block of cells, and one cell longer
  // than the first block in between.
  const std::string wide(300 * 1024, 'w');
  std::vector<tableRow> rows;
  std::string body;
  for (int i = 0; i < 30000; ++i) {
    const std::string id = std::to_string(100000 + i);
    const std::string text = i == 12345 ? wide : "t" + std::to_string(i % 10);
    rows.push_back({id, text});
    body += id + "  " + text + "\n";
  }
  std::string rule;
  for (std::size_t n = 0; n < wide.size(); ++n) rule += "\u2500";
  EXPECT_EQ(renderTable({{"ID", false}, {"TEKST", false}}, rows),
            "ID      TEKST\n"
            "──────  " +
                rule + "\n" + body);
}

}  // namespace
}  // namespace marvolin
