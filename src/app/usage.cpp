/*
 * Builds the top-level usage text from the command table and writes it to standard output.
 * Sections come in the order of kCommandSections, and within each section the rows keep their
 * table order. Each line is padded so that its description starts at a fixed column. The text is
 * built on the first request and reused afterwards.
 */
#include "app/usage.h"

#include <string_view>
#include <vector>

#include "app/command_table.h"
#include "build_info.h"
#include "platform/stdio.h"
#include "text/utf8.h"

namespace marvolin {
namespace {

// The column widths the synopses are padded to.
constexpr std::size_t kColumn = 34;
// After the two leading blanks, kColumn puts descriptions at the 37th character and kWideColumn at
// the 68th; kOptionColumn does the same for the global options, at the 19th.
constexpr std::size_t kWideColumn = 65;
constexpr std::size_t kOptionColumn = 16;

constexpr sectionHeading kCommandSections[] = {
    {usageSection::settings, "Authenticatie & configuratie:"},
    {usageSection::mailboxes, "Mailboxen:"},
    {usageSection::envelopes, "Enveloppen:"},
    {usageSection::letters, "Post (postals):"},
    {usageSection::other, "Overig:"},
};

// "  <synopsis>", padded to `width` characters and followed by the
// description when there is one, and a line end.
void appendLine(std::string& text, std::string_view synopsis, std::string_view description,
                std::size_t width) {
  text += "  ";
  text += synopsis;
  if (!description.empty()) {
    const std::size_t count = characterCount(synopsis);
    // A synopsis as wide as the column, or wider, still gets one blank, so the description never
    // touches it. Example: 'mailboxes' counts 9 characters, so 25 blanks follow it under kColumn.
    text.append(width > count ? width - count : 1, ' ');
    text += description;
  }
  text += "\n";
}

std::size_t widthOf(const usageLine& line) {
  switch (line.at) {
    case descriptionAt::column:
      return kColumn;
    case descriptionAt::wideColumn:
      return kWideColumn;
    case descriptionAt::afterThreeBlanks:
      return characterCount(line.synopsis) + 3;
  }
  // Reached only by a value outside the enumerators.
  return kColumn;
}

std::string buildUsage() {
  std::string text = "marvolin - " + std::string(programSummary) + "\n\nGebruik:\n  " +
                     std::string(programSynopsis) + "\n";
  for (const sectionHeading& section : kCommandSections) {
    text += "\n";
    text += section.heading;
    text += "\n";
    // Every row is checked once per section and only those of the current section are printed,
    // which keeps their table order.
    for (const commandRow& row : commandTable()) {
      if (row.section != section.section) continue;
      for (const usageLine& line : row.usage) {
        appendLine(text, line.synopsis, line.description, widthOf(line));
      }
    }
  }

  text += "\nGlobale flags (per subcommando):\n";
  appendLine(text, "--json", "Ruwe JSON-uitvoer (voor scripting)", kOptionColumn);
  appendLine(text, "--verbose", "HTTP-requests tonen", kOptionColumn);
  appendLine(text, "--api-key KEY", "Key voor deze aanroep (anders config of $MARVOLIN_API_KEY)",
             kOptionColumn);
  appendLine(text, "--base-url URL",
             "Andere API-basis (default " + std::string(defaultBaseURL) + ")", kOptionColumn);

  text += "\nVoorbeelden:\n";
  // A letter list answers as a JSON array (the table reads it as one), so
  // the last example takes the "uuid" of each element.
  for (const std::string_view example :
       {"marvolin auth login", "marvolin config set mailbox ZKWT",
        "marvolin postal create --file factuur.pdf --shipping NL_FAST --print BLACK",
        "marvolin postals --status 100 --json | jq '.[].uuid'"}) {
    // Examples have no description, so no padding is added and the width of 0 is never used.
    appendLine(text, example, "", 0);
  }
  return text;
}

}  // namespace

std::span<const sectionHeading> commandSections() { return kCommandSections; }

const std::string& usageText() {
  static const std::string text = buildUsage();
  return text;
}

void usage() { writeOut(usageText()); }

}  // namespace marvolin
