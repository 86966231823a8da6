/*
 * Builds the top-level usage text and writes it to standard output. sections() holds the content
 * as headings with synopsis lines, some with a description; buildUsage() joins them after a fixed
 * header; usageText() builds the text on its first call and keeps it in a function-local static
 * for later calls. hostOf trims an address down to its host so the update note names only that
 * host.
 */
#include "cli/usage.h"

#include <vector>

#include "cli/build_info.h"
#include "platform/stdio.h"
#include "text/utf8.h"

namespace marvolin {
namespace {

// One line of a section: a synopsis, padded to `width` characters when a
// description follows.
struct entry {
  std::string_view synopsis;
  std::string description = {};
  // Where descriptions start, counted in characters after the two-blank indent; entries that give
  // no width line up at 34.
  std::size_t width = 34;
};

struct section {
  std::string_view heading;
  std::vector<entry> entries;
};

std::vector<section> sections() {
  // Only the host of the download site is shown: no scheme, user, port or path.
  const std::string updateNote =
      "Werk de CLI bij naar de laatste versie (" + std::string(hostOf(downloadSite)) + ")";
  const std::string baseURLNote = "Andere API-basis (default " + std::string(defaultBaseURL) + ")";
  return {
      {"Authenticatie & configuratie:",
       {{"auth login [--key KEY]", "API-key opslaan (vraagt om invoer zonder --key)"},
        {"auth status", "Huidige key + verbinding testen"},
        {"config set mailbox <CODE>", "Standaard mailbox instellen"},
        {"config show", "Configuratie tonen"}}},
      {"Mailboxen:",
       {{"mailboxes", "Alle mailboxen tonen"},
        {"mailbox get <CODE>", "Eén mailbox tonen"},
        {"mailbox create --name <NAAM>", "Mailbox aanmaken"}}},
      {"Enveloppen:",
       {{"envelopes [--mailbox CODE]", "Enveloppen van een mailbox tonen"},
        {"envelope get <UUID>", "Envelop-details"},
        {"envelope pdf <UUID> [-o out.pdf]", "Voorbeeld-PDF downloaden"},
        {"envelope create --name N --type T [--design file.pdf] [--mailbox CODE]"},
        {"envelope delete <UUID>"}}},
      {"Post (postals):",
       {{"postals [--mailbox CODE] [--status N] [--type T] [--limit N] [--offset N]"},
        {"postal get <UUID>"},
        {"postal create --file brief.pdf [--file bijlage.pdf ...] [flags]", "Brief versturen", 65},
        {"postal calculate --pages N [flags]", "Prijs berekenen", 65},
        {"postal cancel <UUID>", "Verzending annuleren (status-actie)"},
        {"postal proof <UUID> [-o out.pdf]", "Verzendbewijs downloaden"},
        {"postal document <UUID> [-o out.pdf]"},
        {"postal logs <UUID>"},
        {"postal delete <UUID>"}}},
      {"Overig:",
       {{"products [--mailbox CODE]", "Producten tonen"},
        {"product <UUID>"},
        {"tags [--mailbox CODE]", "Tags tonen"},
        {"tag get <UUID>"},
        {"tag create --name N --color C [--mailbox CODE]"},
        {"papertypes", "Beschikbare papiersoorten"},
        {"address validate --postal-code 1234AB --house-number 1 [--addition A]"},
        {"track <REFERENTIE> <LAND> <POSTCODE>"},
        {"fulfillment create --data '<json>' | --data @order.json"},
        // The synopsis is wider than the column: three blanks separate it.
        {"api <METHOD> <PATH> [--data JSON|@file] [-o out]", "Ruwe API-call (escape hatch)", 51},
        {"update [--check]", updateNote},
        {"version"}}},
      {"Globale flags (per subcommando):",
       {{"--json", "Ruwe JSON-uitvoer (voor scripting)", 16},
        {"--verbose", "HTTP-requests tonen", 16},
        {"--api-key KEY", "Key voor deze aanroep (anders config of $MARVOLIN_API_KEY)", 16},
        {"--base-url URL", baseURLNote, 16}}},
      {"Voorbeelden:",
       {{"marvolin auth login"},
        {"marvolin config set mailbox ZKWT"},
        {"marvolin postal create --file factuur.pdf --shipping NL_FAST --print BLACK"},
        {"marvolin postals --status 100 --json | jq '.data[].uuid'"}}},
  };
}

std::string buildUsage() {
  std::string text =
      "marvolin - CLI voor de Marvolin API v2\n"
      "\n"
      "Gebruik:\n"
      "  marvolin <commando> [subcommando] [flags]\n";
  for (const section& s : sections()) {
    text += "\n";
    text += s.heading;
    text += "\n";
    for (const entry& e : s.entries) {
      text += "  ";
      text += e.synopsis;
      if (!e.description.empty()) {
        // Characters, not bytes, so a synopsis with non-ASCII text still pads to the right column.
        // For example, "auth status" is 11 characters and gets 23 blanks to reach 34.
        const std::size_t count = characterCount(e.synopsis);
        // When the synopsis is as wide as the column or wider, a single blank keeps it apart from
        // the description.
        text.append(e.width > count ? e.width - count : 1, ' ');
        text += e.description;
      }
      text += "\n";
    }
  }
  return text;
}

}  // namespace

std::string_view hostOf(std::string_view address) {
  if (const auto scheme = address.find("://"); scheme != std::string_view::npos) {
    address.remove_prefix(scheme + 3);
  }
  // The path, query and fragment are cut off before looking for '@', so an '@' inside them is not
  // taken for a user part.
  address = address.substr(0, address.find_first_of("/?#"));
  // The last '@' is used, so a user part that itself holds '@' is removed whole.
  if (const auto at = address.rfind('@'); at != std::string_view::npos) {
    address.remove_prefix(at + 1);
  }
  // "[::1]:8080" gives "::1". Without a closing ']', everything after '[' is returned.
  if (address.starts_with('[')) {  // IPv6 literal
    const auto close = address.find(']');
    return address.substr(1, close == std::string_view::npos ? close : close - 1);
  }
  // "host:443" gives "host"; without a ':' the whole remaining text is the host.
  return address.substr(0, address.find(':'));
}

const std::string& usageText() {
  // Built once on first use; the C++ language makes this initialisation happen only once, even
  // with several threads.
  static const std::string text = buildUsage();
  return text;
}

void usage() { writeOut(usageText()); }

}  // namespace marvolin
