/*
 * Dispatches a command line on its first word. Help words print the usage text, and version words
 * print the version. Any other word is looked up in the command table, and its function runs with
 * the remaining words. Exceptions from the command become an exit status and a one-line message on
 * standard error, and the update notice may follow a success.
 */
#include "cli/entry.h"

#include <algorithm>

#include "cli/build_info.h"
#include "cli/usage.h"
#include "commands/commands.h"
#include "error.h"
#include "platform/stdio.h"
#include "settings/commands.h"
#include "update/notice.h"
#include "update/update_command.h"

namespace marvolin {
namespace {

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

const commandEntry* findCommand(std::string_view word) {
  for (const commandEntry& entry : commandTable()) {
    if (std::find(entry.words.begin(), entry.words.end(), word) != entry.words.end()) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace

const std::vector<commandEntry>& commandTable() {
  // Built once on first use; only the update row has its notice turned off, so an update never
  // ends with an update notice.
  static const std::vector<commandEntry> table = {
      {{"auth"}, cmdAuth, true},
      {{"config"}, cmdConfig, true},
      {{"mailboxes"}, cmdMailboxes, true},
      {{"mailbox"}, cmdMailbox, true},
      {{"envelopes"}, cmdEnvelopes, true},
      {{"envelope"}, cmdEnvelope, true},
      {{"postal"}, cmdPostal, true},
      {{"postals"}, cmdPostals, true},
      {{"products"}, cmdProducts, true},
      {{"product"}, cmdProduct, true},
      {{"tags"}, cmdTags, true},
      {{"tag"}, cmdTag, true},
      {{"papertypes", "paper-types"}, cmdPaperTypes, true},
      {{"address"}, cmdAddress, true},
      {{"track"}, cmdTrack, true},
      {{"fulfillment"}, cmdFulfillment, true},
      {{"api"}, cmdAPI, true},
      {{"update", "self-update"}, cmdUpdate, false},
  };
  return table;
}

int runMain(std::span<const std::string> args) {
  if (args.empty()) {
    usage();
    return 2;
  }
  const std::string& word = args[0];
  if (isOneOf(word, {"-h", "help", "--help"})) {
    usage();
    return 0;
  }
  // Version words are answered here, before the table lookup, so the table needs no row for them.
  if (isOneOf(word, {"-v", "version", "--version"})) {
    writeOut("marvolin " + std::string(version) + "\n");
    return 0;
  }
  const commandEntry* command = findCommand(word);
  if (command == nullptr) {
    writeErr("onbekend commando: " + word + "\n\n");
    usage();
    return 2;
  }
  try {
    // The command gets the words after the command word. ExitRequest is caught first, so its
    // status is returned without a message, for example 2 after an option error in parseGlobal.
    command->run(args.subspan(1));
  } catch (const ExitRequest& exit) {
    return exit.status;
  } catch (const Error& error) {
    writeErr("fout: " + error.message() + "\n");
    return 1;
  } catch (const std::exception& error) {
    // Out of memory and the like: still one line and status 1.
    writeErr("fout: " + std::string(error.what()) + "\n");
    return 1;
  }
  if (command->notice) maybeNotifyUpdate();
  return 0;
}

}  // namespace marvolin
