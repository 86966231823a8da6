#include "app/command_table.h"

#include <algorithm>

#include "build_info.h"
#include "commands/commands.h"
#include "text/url_parts.h"

namespace marvolin {

const std::vector<commandRow>& commandTable() {
  using enum usageSection;
  static const std::vector<commandRow> table = {
      {{"auth"},
       settings,
       {{"auth login [--key KEY]", "API-key opslaan (vraagt om invoer zonder --key)"},
        {"auth status", "Huidige key + verbinding testen"}},
       cmdAuth},
      {{"config"},
       settings,
       {{"config set mailbox <CODE>", "Standaard mailbox instellen"},
        {"config show", "Configuratie tonen"}},
       cmdConfig},
      {{"mailboxes"}, mailboxes, {{"mailboxes", "Alle mailboxen tonen"}}, cmdMailboxes},
      {{"mailbox"},
       mailboxes,
       {{"mailbox get <CODE>", "Eén mailbox tonen"},
        {"mailbox create --name <NAAM>", "Mailbox aanmaken"}},
       cmdMailbox},
      {{"envelopes"},
       envelopes,
       {{"envelopes [--mailbox CODE]", "Enveloppen van een mailbox tonen"}},
       cmdEnvelopes},
      {{"envelope"},
       envelopes,
       {{"envelope get <UUID>", "Envelop-details"},
        {"envelope pdf <UUID> [-o out.pdf]", "Voorbeeld-PDF downloaden"},
        {"envelope create --name N --type T [--design file.pdf] [--mailbox CODE]"},
        {"envelope delete <UUID>"}},
       cmdEnvelope},
      {{"postals"},
       letters,
       {{"postals [--mailbox CODE] [--status N] [--type T] [--limit N] [--offset N]"}},
       cmdPostals},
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
       cmdPostal},
      {{"products"}, other, {{"products [--mailbox CODE]", "Producten tonen"}}, cmdProducts},
      {{"product"}, other, {{"product <UUID>"}}, cmdProduct},
      {{"tags"}, other, {{"tags [--mailbox CODE]", "Tags tonen"}}, cmdTags},
      {{"tag"},
       other,
       {{"tag get <UUID>"}, {"tag create --name N --color C [--mailbox CODE]"}},
       cmdTag},
      {{"papertypes", "paper-types"},
       other,
       {{"papertypes", "Beschikbare papiersoorten"}},
       cmdPaperTypes},
      {{"address"},
       other,
       {{"address validate --postal-code 1234AB --house-number 1 [--addition A]"}},
       cmdAddress},
      {{"track"}, other, {{"track <REFERENTIE> <LAND> <POSTCODE>"}}, cmdTrack},
      {{"fulfillment"},
       other,
       {{"fulfillment create --data '<json>' | --data @order.json"}},
       cmdFulfillment},
      {{"api"},
       other,
       {{"api <METHOD> <PATH> [--data JSON|@file] [-o out]", "Ruwe API-call (escape hatch)",
         descriptionAt::afterThreeBlanks}},
       cmdAPI},
      {{"update", "self-update"},
       other,
       {{"update [--check]",
         "Werk de CLI bij naar de laatste versie (" + std::string(hostOf(downloadSite)) + ")"}},
       cmdUpdate,
       false},
      {{"-v", "version", "--version"}, other, {{"version"}}, cmdVersion, false},
  };
  return table;
}

const commandRow* findCommand(std::string_view word) {
  for (const commandRow& row : commandTable()) {
    if (std::find(row.names.begin(), row.names.end(), word) != row.names.end()) return &row;
  }
  return nullptr;
}

}  // namespace marvolin
