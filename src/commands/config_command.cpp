// The "config" command: showing and changing the settings file.
#include "build_info.h"
#include "commands/commands.h"
#include "commands/helpers/subcommands.h"
#include "error.h"
#include "platform/stdio.h"
#include "settings/config_file.h"

namespace marvolin {
namespace {

// The stored key as "config show" shows it: never more than four bytes of
// each end, and those only for keys longer than eight bytes.
std::string mask(const std::string& key) {
  if (key.empty()) return "(niet ingesteld)";
  if (key.size() <= 8) return "********";
  return key.substr(0, 4) + "********" + key.substr(key.size() - 4);
}

std::string orDash(const std::string& mailbox) { return mailbox.empty() ? "-" : mailbox; }

std::string orDefault(const std::string& baseURL) {
  return baseURL.empty() ? std::string(defaultBaseURL) + " (default)" : baseURL;
}

void configShow(words) {
  const Config config = loadConfig();
  // Without a settings folder there is no file to point at: shown empty.
  writeOut("configbestand : " + configPath().value_or("") + "\napi_key       : " +
           mask(config.APIKey) + "\nmailbox       : " + orDash(config.Mailbox) +
           "\nbase_url      : " + orDefault(config.BaseURL) + "\n");
}

void configSet(words args) {
  // Without options of its own, a request for help gets the usage line; a
  // help word is never stored as a value.
  if (args.size() < 2 || asksForHelp(args, 2)) {
    throw Error("gebruik: marvolin config set <mailbox|base-url> <waarde>");
  }
  const std::string& key = args[0];
  const std::string& value = args[1];
  std::string Config::*field = nullptr;
  if (key == "mailbox") {
    field = &Config::Mailbox;
  } else if (key == "base-url" || key == "base_url") {
    field = &Config::BaseURL;
  } else {
    throw Error("onbekende config-sleutel: " + key);
  }
  changeConfig([&](Config& config) { config.*field = value; }, damagedConfig::setAside);
  writeOut("opgeslagen\n");
}

constexpr subcommand kSubcommands[] = {
    {"set", configSet},
    {"show", configShow},
};

void runConfig(words args) {
  runSubcommand({.command = "config",
                 .usage = "gebruik: marvolin config <show|set mailbox CODE|set base-url URL>",
                 .subcommands = kSubcommands},
                args);
}

}  // namespace

const commandDefinition configCommand{.run = runConfig, .subcommands = kSubcommands};

}  // namespace marvolin
