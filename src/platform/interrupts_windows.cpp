// Windows: Ctrl-C, Ctrl-Break and closing the console reach the process as
// console control events, handled on a thread of their own.
#include <windows.h>

#include "platform/atomic_file.h"
#include "platform/executable.h"
#include "platform/interrupts.h"
#include "platform/process.h"
#include "platform/progress_line.h"
#include "platform/terminal.h"

namespace marvolin {
namespace {

// The status the system's own handler ends the process with.
constexpr UINT kInterruptedStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT

BOOL WINAPI cleanUpAndExit(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      break;
    default:
      return FALSE;  // the next handler decides
  }
  // A program moved aside by an update goes back first, so that removing
  // the live files cannot take it.
  restoreMovedProgram();
  endBriefRunNow();
  eraseProgressLine();
  removeLiveTemporaryFiles();
  restoreTerminalMode();
  ::ExitProcess(kInterruptedStatus);
}

}  // namespace

void cleanUpOnInterrupt() {
  // A process started with Ctrl-C ignored is not sent the event: it stays
  // ignored.
  ::SetConsoleCtrlHandler(cleanUpAndExit, TRUE);
}

}  // namespace marvolin
