// The "auth" command: storing and trying the API key.
#include <optional>

#include "api/client.h"
#include "cli/flags.h"
#include "error.h"
#include "platform/stdio.h"
#include "platform/terminal.h"
#include "settings/commands.h"
#include "settings/config.h"
#include "text/json_top.h"
#include "text/utf8.h"

namespace marvolin {
namespace {

// Asks for the key on standard error and reads one line from standard input,
// without echo on a terminal.
std::string promptForKey() {
  // Declared outside the block so the result outlives hiddenInput.
  std::string line;
  // The error is held, not thrown at once, so that echo is back on and the line end is written
  // before it leaves this function.
  std::optional<Error> failure;
  {
    hiddenInput hidden;
    writeErr("API-key: ");
    try {
      line = readInputLine();
    } catch (const Error& error) {
      failure = error;
    }
    // Restored before writing the newline, so the newline goes to a terminal whose mode has been
    // put back; the destructor then does nothing.
    hidden.restore();
    // The typed line end was not echoed.
    if (hidden.active()) writeErr("\n");
  }
  // Thrown only after the hiddenInput scope has ended.
  if (failure) throw *failure;
  // Surrounding white space, the typed line feed included, is removed, so a line of only spaces
  // gives an empty key.
  return std::string(trimSpace(line));
}

void authLogin(commandArgs args) {
  FlagSet flags = newFlagSet("auth login");
  std::string key;
  flags.String(&key, "key", "", "API-key (zonder deze flag wordt om invoer gevraagd)");
  flags.parse(args);

  // Asked for only when --key was absent or empty; an empty answer is refused below.
  if (key.empty()) key = promptForKey();
  if (key.empty()) throw Error("lege API-key");
  checkAPIKey(key);

  loadedConfig loaded = loadConfigChecked();
  loaded.config.APIKey = key;
  // The damaged settings are set aside before saveConfig writes the ones with the new key.
  if (loaded.damaged) setAsideDamagedConfig();
  saveConfig(loaded.config);
  writeOut("API-key opgeslagen in " + configPath() + "\n");
}

// The count shown is the array's element count, "0" for a JSON null, and "?" for any other shape.
void authStatus(commandArgs args) {
  const globalOpts opts = parseGlobal("auth status", args);
  client api = newClient(opts);
  std::string body;
  try {
    body = api.get("/mailboxes");
  } catch (const Error& error) {
    // The cause is kept inside the new Error.
    throw Error("verbinding mislukt", error);
  }
  const topLevelJSON answer = scanTopLevel(body);
  std::string count = "?";
  if (answer.type == topLevelJSON::shape::array) count = std::to_string(answer.elements);
  if (answer.type == topLevelJSON::shape::null) count = "0";
  writeOut("OK \u2014 geauthenticeerd bij " + api.baseURL + " (" + count +
           " mailboxen zichtbaar)\n");
}

}  // namespace

// The first argument picks the subcommand, which gets the remaining arguments.
void cmdAuth(commandArgs args) {
  if (args.empty()) throw Error("gebruik: marvolin auth <login|status>");
  const std::string& sub = args[0];
  if (sub == "login") {
    authLogin(args.subspan(1));
  } else if (sub == "status") {
    authStatus(args.subspan(1));
  } else {
    throw Error("onbekend auth-subcommando: " + sub);
  }
}

}  // namespace marvolin
