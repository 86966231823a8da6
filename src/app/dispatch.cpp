#include "app/dispatch.h"

#include <algorithm>
#include <new>
#include <string>

#include "app/command_table.h"
#include "app/usage.h"
#include "build_info.h"
#include "error.h"
#include "platform/executable.h"
#include "platform/stdio.h"
#include "update/notice.h"

namespace marvolin {
namespace {

int runCommand(words args) {
  if (args.empty()) {
    usage();
    return 2;
  }
  const std::string& word = args[0];
  if (std::find(helpWords.begin(), helpWords.end(), word) != helpWords.end()) {
    usage();
    return 0;
  }
  const commandRow* row = findCommand(word);
  if (row == nullptr) {
    writeErr("onbekend commando: " + word + "\n\n");
    usage();
    return 2;
  }
  try {
    row->definition.run(args.subspan(1));
  } catch (const ExitRequest& exit) {
    return exit.status;
  } catch (const Error& error) {
    writeErr("fout: " + error.message() + "\n");
    return 1;
  } catch (const std::bad_alloc&) {
    // Every input the program holds in memory is bounded; this is the
    // system's own limit (ulimit -v, a full machine).
    writeErr("fout: onvoldoende geheugen\n");
    return 1;
  } catch (const std::exception& error) {
    // Anything else unforeseen: still one line and status 1.
    writeErr("fout: " + std::string(error.what()) + "\n");
    return 1;
  }
  if (row->notice) maybeNotifyUpdate();
  return 0;
}

}  // namespace

int runMain(words args) {
  // Where an update could not remove the program it replaced, the next run does.
  if (selfUpdateBuilt) removeOldProgram();
  const int status = runCommand(args);
  // Output that did not arrive makes the run fail, whatever it printed.
  if (const auto failure = outputFailure()) {
    writeErr("fout: schrijven naar standaarduitvoer: " + *failure + "\n");
    return status == 0 ? 1 : status;
  }
  return status;
}

}  // namespace marvolin
