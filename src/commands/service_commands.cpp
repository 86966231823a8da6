// Address validation, track and trace, and fulfillment orders: each maps its
// words onto one request and prints the answer.
#include <cstdint>
#include <optional>
#include <string>

#include "cli/output.h"
#include "commands/commands.h"
#include "commands/helpers/arguments.h"
#include "commands/helpers/data_document.h"
#include "commands/helpers/request_body.h"
#include "commands/helpers/service_client.h"
#include "commands/helpers/subcommands.h"
#include "error.h"
#include "settings/resolve.h"
#include "text/url_escape.h"

namespace marvolin {
namespace {

struct addressOptions {
  std::string mailbox, postalCode, addition;
  std::int64_t houseNumber = 0;

  void declare(FlagSet& fs) {
    fs.String(&mailbox, "mailbox", "", "mailbox-code / customer_code (default uit config)");
    fs.String(&postalCode, "postal-code", "", "postcode, bv. 1234AB (verplicht)");
    fs.Int(&houseNumber, "house-number", 0, "huisnummer (verplicht)");
    fs.String(&addition, "addition", "", "huisnummer-toevoeging");
  }
};

void validateAddress(words args) {
  addressOptions own;
  const globalOpts opts = parseGlobal("address validate", args, own);
  if (own.postalCode.empty() || own.houseNumber == 0) {
    throw Error("--postal-code en --house-number zijn verplicht");
  }
  requestBody body = {
      {"customer_code", resolveMailbox(own.mailbox)},
      {"postal_code", own.postalCode},
      {"house_number", own.houseNumber},
  };
  setIf(body, "house_number_addition", own.addition);

  client api = newClient(opts);
  output(opts, api.post("/address", body));
}

struct fulfillmentOptions {
  std::string data;

  void declare(FlagSet& fs) {
    fs.String(&data, "data", "", "JSON-payload of @bestand (verplicht; zie API-docs voor velden)",
              optionValue::dataOrFile);
  }
};

void createFulfillment(words args) {
  fulfillmentOptions own;
  const globalOpts opts = parseGlobal("fulfillment create", args, own);
  if (own.data.empty()) throw Error("--data is verplicht");
  // The literal null is valid JSON but no order.
  nlohmann::json order = *readDataObject(own.data, nullData::refused);

  // The default mailbox goes with the order only where the data names none;
  // without a default the service decides, so that is no error here.
  if (!order.contains("mailbox")) {
    if (std::optional<std::string> mailbox = configuredMailbox("")) {
      order["mailbox"] = std::move(*mailbox);
    }
  }

  client api = newClient(opts);
  output(opts, api.post("/fulfillment", order));
}

// Each of these commands has a single subcommand; any other first word gets
// the usage error.
constexpr subcommand kAddressSubcommands[] = {
    {"validate", validateAddress, [] { return globalOptionsWith(addressOptions{}); }}};
constexpr subcommand kFulfillmentSubcommands[] = {
    {"create", createFulfillment, [] { return globalOptionsWith(fulfillmentOptions{}); }}};

void runAddress(words args) {
  runSubcommand({.command = "address",
                 .usage = "gebruik: marvolin address validate --postal-code 1234AB --house-number "
                          "1 [--addition A]",
                 .subcommands = kAddressSubcommands,
                 .unknown = unknownWord::usage},
                args);
}

void showTracking(words args) {
  const globalOpts opts =
      parseGlobal("track", optionWords(args, 3,
                                       "gebruik: marvolin track <REFERENTIE> <LAND> <POSTCODE>   "
                                       "bv: marvolin track INV-1234 NL 3316GZ"));
  client api = newClient(opts);
  // Reference, country and postal code are escaped one by one, so that none
  // of them can add a path segment or a query of its own.
  const std::string path = "/track/" + escapePathSegment(args[0]) + "/" +
                           escapePathSegment(args[1]) + "-" + escapePathSegment(args[2]);
  output(opts, api.get(path));
}

void runFulfillment(words args) {
  runSubcommand(
      {.command = "fulfillment",
       .usage = "gebruik: marvolin fulfillment create --data '<json>' | --data @order.json",
       .subcommands = kFulfillmentSubcommands,
       .unknown = unknownWord::usage},
      args);
}

}  // namespace

const commandDefinition addressCommand{.run = runAddress, .subcommands = kAddressSubcommands};
const commandDefinition trackCommand{.run = showTracking, .options = globalOptionsOnly};
const commandDefinition fulfillmentCommand{.run = runFulfillment,
                                           .subcommands = kFulfillmentSubcommands};

}  // namespace marvolin
