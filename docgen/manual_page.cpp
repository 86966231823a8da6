/*
 * Generates the roff source of the section-1 manual page from a programReference. manualPage
 * writes the sections in a fixed order: command rows grouped by commandSections with each call's
 * own options, the global option list, environment variables, files, exit status and examples.
 * Every piece of plain text passes through roffText, so dashes, backslashes, leading dots and
 * non-ASCII characters survive formatting. Several paragraphs depend on program.selfUpdate.
 */
#include "manual_page.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/usage.h"
#include "build_info.h"
#include "commands/update_command.h"

namespace marvolin::docgen {
namespace {

// Example command lines with their meaning, shown under VOORBEELDEN and exposed through
// manualExamples.
constexpr manualExample kExamples[] = {
    {"marvolin auth login", "Vraagt de API-key zonder hem te tonen en slaat hem op."},
    {"marvolin config set mailbox ZKWT", "Maakt ZKWT de standaardmailbox."},
    {"marvolin mailboxes", "Alle mailboxen met hun saldo, als tabel."},
    {"marvolin postal calculate --envelope <UUID> --pages 3",
     "Wat kost een brief van drie pagina's in deze envelop?"},
    {"marvolin postal create --file factuur.pdf --envelope <UUID> --shipping NL_FAST --print BLACK",
     "Verstuurt factuur.pdf snel en in zwart-wit; het antwoord noemt de uuid van de nieuwe brief."},
    {"marvolin postals --status 100 --limit 20", "De eerste twintig aangemaakte brieven."},
    {"marvolin postal proof <UUID>", "Schrijft het verzendbewijs naar <UUID>-proof.pdf."},
    {"marvolin api GET /mailboxes --json", "Een willekeurig API-pad; het antwoord als ruwe JSON."},
    {"marvolin update --check", "Is er een nieuwere versie?"},
};

// The number of bytes of the UTF-8 sequence that `lead` starts; 0 for a byte
// that starts none.
std::size_t sequenceLength(unsigned char lead) {
  // For example, 0xC3 gives 2 and 0xE2 gives 3. A continuation byte (10xxxxxx), or any byte from
  // 0xF8 up, gives 0.
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// Bold text: a command line, an option or a name the user types.
std::string bold(std::string_view text) { return "\\fB" + roffText(text) + "\\fR"; }
// Used for value names, the placeholders in the synopsis and the config file path.
std::string italic(std::string_view text) { return "\\fI" + roffText(text) + "\\fR"; }

// A tagged paragraph: the tag on its own line, the body below it indented.
std::string tagged(const std::string& tag, std::string_view body) {
  // The tag must already be roff, because only the body is escaped here. An empty body writes just
  // the tag.
  std::string out = ".TP\n" + tag + "\n";
  if (!body.empty()) out += roffText(body) + "\n";
  return out;
}

// One option as its listing shows it: name, kind of value, help and default.
std::string optionItem(const optionInfo& option) {
  // The tag is escaped inside bold and italic, and tagged escapes only the help, so nothing is
  // escaped twice. A non-empty defaultText is appended to the help in parentheses.
  std::string tag = bold(optionWord(option));
  if (!option.valueName.empty()) tag += " " + italic(option.valueName);
  std::string help = option.help;
  if (!option.defaultText.empty()) help += " (standaard " + option.defaultText + ")";
  return tagged(tag, help);
}

// Joins with commas and " en " before the last item: {a, b, c} gives a, b en c, each in bold. One
// item gets no separator, and an empty list gives an empty string.
std::string joinedCalls(const std::vector<std::string>& calls) {
  std::string out;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (i > 0) out += i + 1 == calls.size() ? " en " : ", ";
    out += bold(calls[i]);
  }
  return out;
}

// The call that a usage line shows: the one whose words begin its synopsis.
const commandCall* callOf(const commandEntry& command, const usageLine& line) {
  // Requiring the whole synopsis, or the call words followed by a space, keeps a call from
  // matching a longer word with the same start, such as postal against postals. The first call
  // that matches wins.
  for (const commandCall& call : command.calls) {
    const std::string words = callWords(command, call);
    if (line.synopsis == words || line.synopsis.starts_with(words + " ")) return &call;
  }
  return nullptr;
}

// The usage lines of a row, each with the options of its call but the global
// ones; then the calls that have no line of their own.
std::string commandPart(const programReference& program, const commandEntry& command) {
  std::string out;
  std::vector<const commandCall*> shown;
  for (const usageLine& line : command.row->usage) {
    out += tagged(bold("marvolin " + std::string(line.synopsis)), line.description);
    const commandCall* call = callOf(command, line);
    // Several usage lines can show the same call. `shown` holds pointers into command.calls, so
    // each call's options are listed once, under its first line, and lines that match no call get
    // no options.
    if (call == nullptr || std::find(shown.begin(), shown.end(), call) != shown.end()) continue;
    shown.push_back(call);
    const std::vector<optionInfo> own = ownOptions(program, *call);
    // A call whose options are all global gets no indented block.
    if (own.empty()) continue;
    // .RS and .RE indent the option list under the usage paragraph.
    out += ".RS\n";
    for (const optionInfo& option : own) out += optionItem(option);
    out += ".RE\n";
  }
  std::vector<std::string> aliases;
  // Every row name other than mainWord counts as an alias and is named after the usage entries.
  for (const std::string_view name : command.row->names) {
    if (name != command.mainWord()) aliases.push_back(std::string(name));
  }
  if (!aliases.empty()) out += ".IP\nOok te roepen als " + joinedCalls(aliases) + ".\n";
  std::vector<std::string> unlisted;
  // Calls that no usage line matched are only named here, by their full call words.
  for (const commandCall& call : command.calls) {
    if (std::find(shown.begin(), shown.end(), &call) == shown.end()) {
      unlisted.push_back(callWords(command, call));
    }
  }
  if (!unlisted.empty()) out += ".IP\nVerder: " + joinedCalls(unlisted) + ".\n";
  return out;
}

// What the self-update amounts to in this build, below the "update" command.
std::string selfUpdatePart(const programReference& program) {
  // Commands whose row has no notice set are named as the exceptions to the daily version check.
  std::vector<std::string> quiet;
  for (const commandEntry& command : program.commands) {
    if (!command.row->notice) quiet.push_back(std::string(command.mainWord()));
  }
  // With self-update off, the paragraph quotes selfUpdateOffMessage instead, so the page states
  // the message this build prints.
  if (!program.selfUpdate) {
    return ".IP\n" +
           roffText(
               "In deze build staat zelf bijwerken uit, zoals in een distributiepakket: "
               "update en self-update stoppen met de melding \u201c" +
               std::string(selfUpdateOffMessage) +
               "\u201d, en marvolin kijkt nooit zelf of er een nieuwere versie is.") +
           "\n";
  }
  return ".IP\n" + roffText("Na een geslaagd commando (behalve ") + joinedCalls(quiet) +
         roffText(
             ") kijkt marvolin hooguit eens per dag of er een nieuwere versie is, en meldt die "
             "op standaardfout; MARVOLIN_NO_UPDATE_NOTIFIER of CI zet dat uit. Een build met "
             "-DMARVOLIN_SELF_UPDATE=OFF, zoals een distributiepakket, werkt zichzelf nooit "
             "bij.") +
         "\n";
}

// One OMGEVING entry. `names` may list several variables separated by commas, shown together as
// one bold tag.
struct variable {
  std::string_view names;
  std::string meaning;
};

// Built per call because two texts depend on the build: the base URL entry includes
// defaultBaseURL, and the notifier entry changes with program.selfUpdate.
std::vector<variable> environmentVariables(const programReference& program) {
  return {
      {"MARVOLIN_API_KEY",
       "De API-key, als --api-key ontbreekt; gaat voor de key uit het instellingenbestand."},
      {"MARVOLIN_MAILBOX",
       "De standaardmailbox, als --mailbox ontbreekt; gaat voor die uit het instellingenbestand."},
      {"MARVOLIN_BASE_URL",
       "De API-basis-URL, als --base-url ontbreekt; gaat voor die uit het instellingenbestand. "
       "Standaard " +
           std::string(defaultBaseURL) + "."},
      {"MARVOLIN_TIMEOUT",
       "De tijdslimiet in seconden, 1 tot 86400 (standaard 120). Een API-aanroep moet binnen die "
       "tijd helemaal beantwoord zijn; verzenden en downloaden mogen langer duren zolang er bytes "
       "blijven komen, en falen pas na zoveel seconden stilstand."},
      {"MARVOLIN_NO_UPDATE_NOTIFIER, CI",
       program.selfUpdate
           ? "Niet leeg: geen dagelijkse controle op een nieuwere versie na een geslaagd commando; "
             "de downloadsite en het instellingenbestand blijven dan onaangeroerd."
           : "Niet leeg: geen dagelijkse controle op een nieuwere versie. In deze build staat die "
             "controle altijd uit."},
      {"MARVOLIN_CONFIG_DIR",
       "Niet leeg: de map van het instellingenbestand (config.json staat er direct in), in plaats "
       "van die hieronder; een relatief pad telt vanaf de werkmap."},
      {"XDG_CONFIG_HOME, HOME",
       "Waar het instellingenbestand staat: $XDG_CONFIG_HOME/marvolin/config.json, zonder "
       "XDG_CONFIG_HOME $HOME/.config/marvolin/config.json."},
      {"SSL_CERT_FILE, SSL_CERT_DIR",
       "De certificaten waarmee servers gecontroleerd worden, in plaats van die van het systeem "
       "(/etc/ssl/certs): een bundel in PEM, of een map voorbereid met openssl rehash. "
       "Bijvoorbeeld "
       "een kopie van de systeembundel met het eigen rootcertificaat van een bedrijf erbij."},
      {"https_proxy, HTTPS_PROXY",
       "De proxy voor https-adressen. De API-key gaat versleuteld door de proxy heen."},
      {"http_proxy", "De proxy voor http-adressen; alleen in kleine letters."},
      {"all_proxy, ALL_PROXY",
       "De proxy voor alle adressen, als de proxy voor het schema ontbreekt."},
      {"no_proxy, NO_PROXY",
       "Hosts of domeinen, door komma's gescheiden (localhost,.example.nl), die zonder proxy "
       "bereikt worden."},
  };
}

}  // namespace

// Walks the text byte by byte. ASCII passes through, except that a backslash becomes \e and a
// hyphen becomes \-, and a dot or quote at the start of a line gets \& in front so roff does not
// read it as a request. Other bytes are decoded as UTF-8 into \[uXXXX] escapes.
std::string roffText(std::string_view text) {
  std::string out;
  bool lineStart = true;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (lineStart && (byte == '.' || byte == '\'')) out += "\\&";
    // Set from this byte for the next one, so only the first byte or a byte after a newline counts
    // as a line start. A multibyte character sets it to false.
    lineStart = byte == '\n';
    if (byte == '\\') {
      out += "\\e";
    } else if (byte == '-') {
      out += "\\-";
    } else if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else {
      const std::size_t length = sequenceLength(byte);
      // An invalid lead byte, or a sequence cut off at the end of the text, becomes one '?', and
      // decoding resumes at the next byte.
      if (length < 2 || i + length > text.size()) {
        out += '?';
        ++i;
        continue;
      }
      // The lead byte keeps its low 7 - length bits. For é (0xC3 0xA9) the mask is 0x1F, giving
      // 0x03; then (0x03 << 6) | 0x29 = 0xE9, written as \[u00E9].
      std::uint32_t code = byte & (0xFFu >> (length + 1));
      for (std::size_t k = 1; k < length; ++k) {
        code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
      }
      // At most 21 bits are decoded, which is six hex digits, so the escape and its terminating
      // zero fit in 16 bytes. %04X pads smaller values to four digits.
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\[u%04X]", static_cast<unsigned>(code));
      out += escape;
      i += length;
      continue;
    }
    ++i;
  }
  return out;
}

// Returns a view of the same kExamples array the page uses, so other output shares one list.
std::span<const manualExample> manualExamples() { return kExamples; }

std::string manualPage(const programReference& program, std::string_view date) {
  std::string out;
  out += ".\\\" Made by marvolin-docgen from the program's command table and the options\n";
  out += ".\\\" each command declares; change those, not this file.\n";
  // The date and version are wrapped in double quotes, so a space in either stays within its .TH
  // field.
  out += ".TH MARVOLIN 1 \"" + roffText(date) + "\" \"marvolin " + roffText(program.version) +
         "\" \"Gebruikerscommando's\"\n";
  // Command lines and options stay whole, and lines are not stretched to the margin.
  out += ".nh\n.ad l\n";

  out += ".SH NAAM\nmarvolin \\- " + roffText(programSummary) + "\n";

  out += ".SH OVERZICHT\n";
  out += bold("marvolin") + " " + italic("commando") + " [" + italic("subcommando") + "] [" +
         italic("flags") + "]\n";

  // Copied into strings because joinedCalls takes std::string.
  std::vector<std::string> help(helpWords.begin(), helpWords.end());
  out += ".SH BESCHRIJVING\n";
  out += roffText(
             "marvolin is een opdrachtregelprogramma voor versie 2 van de Marvolin API, de dienst "
             "die je brieven print en verstuurt. Per aanroep \u00e9\u00e9n commando: mailboxen en "
             "enveloppen beheren, brieven van PDF-bestanden versturen, uitrekenen wat een brief "
             "kost, brieven tonen, annuleren en verwijderen, verzendbewijzen en documenten "
             "downloaden, catalogi lezen, Nederlandse adressen controleren, zendingen volgen, "
             "fulfillment-orders indienen en ruwe API-aanroepen doen.") +
         "\n.PP\n" +
         roffText(
             "Resultaten gaan naar standaarduitvoer: lijsten als uitgelijnde tabellen, de rest als "
             "ingesprongen JSON, en ruwe JSON met --json. Vragen, verslagen van HTTP-verzoeken "
             "(--verbose) en foutmeldingen gaan naar standaardfout.") +
         "\n.PP\n" +
         roffText(
             "Opties komen na het commando, het subcommando en vaste waarden zoals <UUID>. Ze "
             "mogen met \u00e9\u00e9n of twee streepjes geschreven worden (-json of --json); een "
             "waarde volgt als volgend woord of na een = (--mailbox ZKWT, --mailbox=ZKWT). Met -h "
             "op de plaats van de opties toont een commando zijn opties. ") +
         joinedCalls(help) + roffText(" tonen alle commando's.") + "\n";

  out += ".SH OPDRACHTEN\n";
  for (const sectionHeading& section : commandSections()) {
    std::string heading(section.heading);
    // A heading ending in ':' loses that colon before it becomes a .SS title.
    if (heading.ends_with(':')) heading.pop_back();
    out += ".SS \"" + roffText(heading) + "\"\n";
    for (const commandEntry& command : program.commands) {
      // Commands keep the order of program.commands within each section. A command whose section
      // matches no heading is never printed.
      if (command.row->section != section.section) continue;
      out += commandPart(program, command);
      // The update command is recognised by its run function pointer, not by a name.
      if (command.row->definition.run == updateCommand.run) out += selfUpdatePart(program);
    }
  }

  std::vector<std::string> withoutGlobal;
  for (const commandEntry& command : program.commands) {
    for (const commandCall& call : command.calls) {
      // Calls that do not take the global options are named as exceptions in the OPTIES paragraph.
      if (!call.global) withoutGlobal.push_back(callWords(command, call));
    }
  }
  out += ".SH OPTIES\n";
  out +=
      roffText("Alle commando's kennen deze opties, behalve ") + joinedCalls(withoutGlobal) + ".\n";
  for (const optionInfo& option : program.globalOptions) out += optionItem(option);

  out += ".SH OMGEVING\n";
  for (const variable& v : environmentVariables(program)) out += tagged(bold(v.names), v.meaning);

  out += ".SH BESTANDEN\n";
  out += tagged(italic("$XDG_CONFIG_HOME/marvolin/config.json"),
                "Het instellingenbestand, standaard ~/.config/marvolin/config.json en alleen "
                "leesbaar voor jou: de API-key (marvolin auth login), de standaardmailbox "
                "(marvolin config set mailbox) en de API-basis-URL (marvolin config set base-url). "
                "marvolin config show toont wat erin staat, met de key gemaskeerd. Een optie gaat "
                "voor de omgeving, de omgeving voor dit bestand.");

  out += ".SH AFSLUITSTATUS\n";
  out += tagged(bold("0"), "Gelukt.");
  out += tagged(bold("1"),
                "Het commando is mislukt; de reden staat na \u201cfout:\u201d op "
                "standaardfout.");
  out += tagged(bold("2"), "Een commando of optie werd niet begrepen.");

  out += ".SH VOORBEELDEN\n";
  for (const manualExample& example : kExamples) {
    // With self-update off, examples that start with the update command are dropped, in line with
    // the paragraph selfUpdatePart writes for such a build.
    if (!program.selfUpdate && std::string_view(example.line).starts_with("marvolin update")) {
      continue;
    }
    out += tagged(bold(example.line), example.meaning);
  }

  out += ".SH \"ZIE OOK\"\n";
  // .BR writes jq in bold and (1) in roman, the usual form of a manual reference.
  out += ".BR jq (1)\n" + roffText("voor het verwerken van de JSON die --json schrijft.") + "\n";
  return out;
}

}  // namespace marvolin::docgen
