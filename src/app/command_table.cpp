/*
 * Holds the program's single list of commands. Each row gives the words that call the command, its
 * usage section, its usage lines, the definition that runs it, and whether the update notice may
 * follow. findCommand scans the rows in order for the first word that matches. The usage text
 * walks the same rows one section at a time, so a row's position decides where its lines appear
 * within its section. The table is built on the first call and kept for the life of the program.
 */
#include "app/command_table.h"

#include <algorithm>

#include "build_info.h"
#include "commands/commands.h"
#include "text/url_parts.h"

namespace marvolin {

const std::vector<commandRow>& commandTable() {
  using enum usageSection;
  // The update row's description includes the host of downloadSite, computed at that first call.
  // Lines without a description, such as 'envelope delete <UUID>', print their synopsis alone. The
  // last two rows turn the notice off, so 'update' and 'version' never end with an update notice.
  static const std::vector<commandRow> table = {
      {{"auth"},
       settings,
       {{"auth login [--key KEY]", "API-key opslaan (vraagt om invoer zonder --key)"},
        {"auth status", "Huidige key + verbinding testen"}},
       authCommand},
      {{"config"},
       settings,
       {{"config set mailbox <CODE>", "Standaard mailbox instellen"},
        {"config show", "Configuratie tonen"}},
       configCommand},
      {{"mailboxes"}, mailboxes, {{"mailboxes", "Alle mailboxen tonen"}}, mailboxesCommand},
      {{"mailbox"},
       mailboxes,
       {{"mailbox get <CODE>", "Eén mailbox tonen"},
        {"mailbox create --name <NAAM>", "Mailbox aanmaken"}},
       mailboxCommand},
      {{"envelopes"},
       envelopes,
       {{"envelopes [--mailbox CODE]", "Enveloppen van een mailbox tonen"}},
       envelopesCommand},
      {{"envelope"},
       envelopes,
       {{"envelope get <UUID>", "Envelop-details"},
        {"envelope pdf <UUID> [-o out.pdf]", "Voorbeeld-PDF downloaden"},
        {"envelope create --name N --type T [--design file.pdf] [--mailbox CODE]"},
        {"envelope delete <UUID>"}},
       envelopeCommand},
      {{"postals"},
       letters,
       {{"postals [--mailbox CODE] [--status N] [--type T] [--limit N] [--offset N]"}},
       postalsCommand},
      {{"postal"},
       letters,
       {{"postal get <UUID>"},
        {"postal create --file brief.pdf [--file bijlage.pdf ...] [flags]", "Brief versturen",
         descriptionAt::wideColumn},
        {"postal calculate --pages N [flags]", "Prijs berekenen", descriptionAt::wideColumn},
        {"postal cancel <UUID>", "Verzending annuleren (status-actie)"},
        {"postal proof <UUID> [-o out.pdf]", "Verzendbewijs downloaden"},
        {"postal document <UUID> [-o out.pdf]"},
        {"postal logs <UUID>"},
        {"postal delete <UUID>"}},
       postalCommand},
      {{"products"}, other, {{"products [--mailbox CODE]", "Producten tonen"}}, productsCommand},
      {{"product"}, other, {{"product <UUID>"}}, productCommand},
      {{"tags"}, other, {{"tags [--mailbox CODE]", "Tags tonen"}}, tagsCommand},
      {{"tag"},
       other,
       {{"tag get <UUID>"}, {"tag create --name N --color C [--mailbox CODE]"}},
       tagCommand},
      {{"papertypes", "paper-types"},
       other,
       {{"papertypes", "Beschikbare papiersoorten"}},
       paperTypesCommand},
      {{"address"},
       other,
       {{"address validate --postal-code 1234AB --house-number 1 [--addition A]"}},
       addressCommand},
      {{"track"}, other, {{"track <REFERENTIE> <LAND> <POSTCODE>"}}, trackCommand},
      {{"fulfillment"},
       other,
       {{"fulfillment create --data '<json>' | --data @order.json"}},
       fulfillmentCommand},
      {{"api"},
       other,
       {{"api <METHOD> <PATH> [--data JSON|@file] [-o out]", "Ruwe API-call (escape hatch)",
         descriptionAt::afterThreeBlanks}},
       apiCommand},
      {{"update", "self-update"},
       other,
       {{"update [--check]",
         "Werk de CLI bij naar de laatste versie (" + std::string(hostOf(downloadSite)) + ")"}},
       updateCommand,
       false},
      {{"-v", "version", "--version"}, other, {{"version"}}, versionCommand, false},
  };
  return table;
}

const commandRow* findCommand(std::string_view word) {
  for (const commandRow& row : commandTable()) {
    // The comparison is exact and case-sensitive, so 'Tags' finds nothing. An alias counts the
    // same as the main word: 'paper-types' returns the papertypes row. When two rows share a word,
    // the earlier row wins.
    if (std::find(row.names.begin(), row.names.end(), word) != row.names.end()) return &row;
  }
  return nullptr;
}

}  // namespace marvolin
