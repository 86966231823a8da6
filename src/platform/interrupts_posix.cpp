#include "platform/interrupts.h"

#include <signal.h>

#include "platform/atomic_file.h"
#include "platform/process.h"
#include "platform/progress_line.h"
#include "platform/terminal.h"

namespace marvolin {
namespace {

constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

extern "C" void cleanUpAndRaise(int signalNumber) {
  // A trial run in its own session hears nothing of the interrupt: it is
  // ended first, before the file it runs from goes.
  endBriefRunNow();
  eraseProgressLine();
  removeLiveTemporaryFiles();
  restoreTerminalMode();
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);  // delivered with its usual effect once this handler returns
}

}  // namespace

void cleanUpOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = cleanUpAndRaise;
  sigemptyset(&action.sa_mask);
  // While one of them is handled, the others wait.
  for (const int signalNumber : kSignals) sigaddset(&action.sa_mask, signalNumber);
  for (const int signalNumber : kSignals) {
    struct sigaction previous {};
    ::sigaction(signalNumber, nullptr, &previous);
    if (previous.sa_handler != SIG_IGN) ::sigaction(signalNumber, &action, nullptr);
  }
}

}  // namespace marvolin
