#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "cli/flags.h"
#include "commands/helpers/arguments.h"

namespace marvolin {

// One request on an item named by an identifier; the answer is printed.
struct identifierRequest {
  std::string_view name;         // option set; also in the usage error
  std::string_view prefix;       // path before the escaped identifier
  std::string_view suffix = "";  // path after it
  std::string_view method = "GET";
  std::optional<std::string_view> body = std::nullopt;  // encoded request body
  std::string_view placeholder = "UUID";                // the identifier in the usage error
};

// `args` holds the identifier and then the options (the words after the
// subcommand word, or after the command word of a command without
// subcommands).
void sendForIdentifier(const identifierRequest& request, words args);

// Fetches one item by its identifier and prints it; `prefix` begins and ends
// with "/".
void simpleGet(std::string_view name, words args, std::string_view prefix);

// A file of an item named by an identifier, streamed to disk: the file "-o" names, else the
// identifier (with "/" and
// "\" made harmless) followed by `defaultSuffix`.
struct identifierDownload {
  std::string_view name;           // option set; also in the usage error
  std::string_view prefix;         // path before the escaped identifier
  std::string_view suffix;         // path after it
  std::string_view defaultSuffix;  // ".pdf", "-proof.pdf"
  std::string_view outputHelp;     // help text of "-o"
};

// `args` holds the identifier and then the options.
void downloadForIdentifier(const identifierDownload& download, words args);

// The options downloadForIdentifier reads: the global ones and "-o".
std::vector<optionInfo> downloadOptions(const identifierDownload& download);

}  // namespace marvolin
