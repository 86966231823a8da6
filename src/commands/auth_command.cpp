// The "auth" command: storing and trying the API key.
#include <optional>

#include "cli/flags.h"
#include "commands/commands.h"
#include "commands/helpers/service_client.h"
#include "commands/helpers/subcommands.h"
#include "error.h"
#include "json/json_top.h"
#include "platform/stdio.h"
#include "platform/terminal.h"
#include "settings/config_file.h"
#include "settings/resolve.h"
#include "text/utf8.h"

namespace marvolin {
namespace {

// Asks for the key on standard error and reads one line from standard input,
// without echo on a terminal.
std::string promptForKey() {
  std::string line;
  // The read error is held instead of thrown here so that the terminal is restored and the missing
  // line end written before it leaves the function, at the throw below.
  std::optional<Error> failure;
  {
    hiddenInput hidden;
    writeErr("API-key: ");
    try {
      line = readInputLine();
    } catch (const Error& error) {
      failure = error;
    }
    hidden.restore();
    // The typed line end was not echoed.
    if (hidden.active()) writeErr("\n");
  }
  if (failure) throw *failure;
  // Surrounding spaces are trimmed, so a line of only spaces gives an empty key, which authLogin
  // refuses.
  return std::string(trimSpace(line));
}

struct loginOptions {
  std::string key;

  void declare(FlagSet& fs) {
    fs.String(&key, "key", "", "API-key (zonder deze flag wordt om invoer gevraagd)");
  }
};

void authLogin(words args) {
  FlagSet flags = newFlagSet("auth login");
  loginOptions own;
  own.declare(flags);
  flags.parse(args);

  std::string key = own.key;
  // A non-empty --key is used as given; the prompt runs only without it.
  if (key.empty()) key = promptForKey();
  // An empty key is refused before it is checked or stored.
  if (key.empty()) throw Error("lege API-key");
  // The key is checked before changeConfig, so a key for which this call throws is never written
  // to the settings file.
  checkAPIKey(key);

  changeConfig([&key](Config& config) { config.APIKey = key; }, damagedConfig::setAside);
  writeOut("API-key opgeslagen in " + configPath().value() + "\n");
}

void authStatus(words args) {
  const globalOpts opts = parseGlobal("auth status", args);
  client api = newClient(opts);
  std::string body;
  try {
    body = api.get("/mailboxes");
  } catch (const Error& error) {
    // The client's error is kept as the cause under the message "verbinding mislukt".
    throw Error("verbinding mislukt", error);
  }
  const topLevelJSON answer = scanTopLevel(body);
  // The count stays "?" unless the top-level answer is an array (its element count, e.g. three
  // mailboxes give "3") or null ("0"); an object or any other answer shows "?".
  std::string count = "?";
  if (answer.type == topLevelJSON::shape::array) count = std::to_string(answer.elements);
  if (answer.type == topLevelJSON::shape::null) count = "0";
  writeOut("OK \u2014 geauthenticeerd bij " + api.baseURL() + " (" + count +
           " mailboxen zichtbaar)\n");
}

// The same table serves runAuth and authCommand; "login" lists the options of a fresh
// loginOptions.
constexpr subcommand kSubcommands[] = {
    {"login", authLogin, [] { return optionsOf(loginOptions{}); }},
    {"status", authStatus, globalOptionsOnly},
};

void runAuth(words args) {
  runSubcommand({.command = "auth",
                 .usage = "gebruik: marvolin auth <login|status>",
                 .subcommands = kSubcommands},
                args);
}

}  // namespace

const commandDefinition authCommand{.run = runAuth, .subcommands = kSubcommands};

}  // namespace marvolin
