#pragma once

namespace marvolin {

// From now on an interrupt first ends a trial run (runBriefly) with all it
// started, erases the progress line (progress_line.h), removes the temporary
// files of the run (atomicFile) and puts the terminal back (hiddenInput),
// then ends the process as the interrupt would have: on Linux the interrupt,
// quit, hang-up and termination signals, on Windows Ctrl-C, Ctrl-Break and
// closing the console (which also put back a program that an update moved
// aside, see restoreMovedProgram). One that the process was started with
// ignored stays ignored.
void cleanUpOnInterrupt();

}  // namespace marvolin
